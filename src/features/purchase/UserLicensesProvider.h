#pragma once

#include "features/purchase/LicenseModel.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QVariantList>

#include <functional>

namespace dovrek {

class ApiClient;
class AuthNotifier;

// The signed-in user's licences as the backend reports them (GET /licenses).
// Computed when created, again on every change of the authentication state
// (onAuthStateChanged) and whenever it is invalidated (reload, e.g. after a
// purchase). While nobody is signed in the list is empty and no request is
// made. A newer computation always wins over an older one still under way.
class UserLicensesProvider : public QObject {
    Q_OBJECT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString error READ error NOTIFY statusChanged)
    Q_PROPERTY(QVariantList licenses READ licenseList NOTIFY licensesChanged)

public:
    enum class Status { Loading, Ready, Error };
    Q_ENUM(Status)

    using SignedIn = std::function<bool()>;

    // `signedIn` tells whether a user is signed in now; the owner connects
    // the authentication state's change signal to onAuthStateChanged().
    UserLicensesProvider(ApiClient *api, SignedIn signedIn, QObject *parent = nullptr);
    // One that follows `auth`: recomputed on every change of its state.
    static UserLicensesProvider *following(AuthNotifier *auth, ApiClient *api,
                                           QObject *parent = nullptr);

    Status status() const { return m_status; }
    // The failure's own text while status is Error.
    QString error() const { return m_error; }
    // The list of the last successful computation.
    const QList<LicenseModel> &licenses() const { return m_licenses; }
    QVariantList licenseList() const;

    // Invalidates the list: computes it again.
    Q_INVOKABLE void reload();

public Q_SLOTS:
    void onAuthStateChanged();

Q_SIGNALS:
    void statusChanged();
    void licensesChanged();
    // Every delivery, of a list or of a failure.
    void delivered();

private:
    QCoro::Task<> load();

    ApiClient *m_api;
    SignedIn m_signedIn;
    Status m_status = Status::Loading;
    QString m_error;
    QList<LicenseModel> m_licenses;
    quint64 m_generation = 0;
};

// The process-wide licences cell, following authProvider().
UserLicensesProvider *userLicensesProvider();

} // namespace dovrek
