#pragma once

#include "features/update/UpdateInfo.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace dovrek {

class SelfUpdateService;

// The client's own update as a view shows it (the updates screen's card,
// the update dialog): the running version, the offer of the last check, and
// the progress of applying it. A successful update ends the process; a
// failed one reports `failed` with the failure's text and goes back to idle.
class SelfUpdateController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SelfUpdate)
    Q_PROPERTY(QString currentVersion READ currentVersion NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(bool updating READ updating NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool hasUpdate READ hasUpdate NOTIFY changed)
    // The offer: set by the last check, or given (the dialog).
    Q_PROPERTY(dovrek::UpdateInfo info READ info WRITE setInfo NOTIFY changed)

public:
    // Makes the service it uses for each check and update; the default one
    // runs over the process's HTTP client.
    using ServiceFactory = std::function<SelfUpdateService *(QObject *parent)>;

    explicit SelfUpdateController(QObject *parent = nullptr);

    // Where tests put a service of their own (no network, no exit).
    static void setServiceFactory(ServiceFactory factory);

    QString currentVersion() const { return m_currentVersion; }
    bool checking() const { return m_checking; }
    bool updating() const { return m_updating; }
    double progress() const { return m_progress; }
    QString status() const { return m_status; }
    bool hasUpdate() const { return m_info.has_value(); }
    UpdateInfo info() const { return m_info.value_or(UpdateInfo{}); }
    void setInfo(const UpdateInfo &info);

    Q_INVOKABLE void check();
    Q_INVOKABLE void apply();

Q_SIGNALS:
    void changed();
    void failed(const QString &message);

private:
    QCoro::Task<> runCheck();
    QCoro::Task<> runApply();
    SelfUpdateService *makeService();

    QString m_currentVersion;
    bool m_checking = false;
    bool m_updating = false;
    double m_progress = 0;
    QString m_status;
    std::optional<UpdateInfo> m_info;
};

// Where Bootstrap's checks put an offered update for the one update dialog
// of the main window (QML singleton `UpdateOffers`). A new offer while the
// dialog is open replaces the one shown; it never opens a second dialog.
class UpdateOffers : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool pending READ pending NOTIFY offerChanged)
    Q_PROPERTY(dovrek::UpdateInfo offer READ offer NOTIFY offerChanged)

public:
    explicit UpdateOffers(QObject *parent);

    static UpdateOffers *create(QQmlEngine *, QJSEngine *);

    bool pending() const { return m_offer.has_value(); }
    UpdateInfo offer() const { return m_offer.value_or(UpdateInfo{}); }

    void present(const UpdateInfo &info);
    // The dialog was closed: the next check may offer again.
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void offerChanged();

private:
    std::optional<UpdateInfo> m_offer;
};

UpdateOffers *updateOffersProvider();

} // namespace dovrek
