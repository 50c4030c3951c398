#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace dovrek {

class CatalogStore;

// The name and icon of an application the user owns but has not installed:
// a licence carries only the id. What the catalogue already holds answers
// first, else the store is asked for the app by id; until one of them
// answers, and when neither can, `name` is empty and the id stands in.
class LicensedApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString appId READ appId WRITE setAppId NOTIFY appIdChanged)
    Q_PROPERTY(QString name READ name NOTIFY found)
    Q_PROPERTY(QString iconUrl READ iconUrl NOTIFY found)

public:
    explicit LicensedApp(QObject *parent = nullptr);

    const QString &appId() const { return m_appId; }
    void setAppId(const QString &appId);
    const QString &name() const { return m_name; }
    const QString &iconUrl() const { return m_iconUrl; }

signals:
    void appIdChanged();
    void found();

private:
    QCoro::Task<> lookUp(QString appId);
    void take(const QString &name, const QString &iconUrl);

    QString m_appId;
    QString m_name;
    QString m_iconUrl;
};

} // namespace dovrek
