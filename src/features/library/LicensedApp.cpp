/*
 * Turns an app id into a name and icon for display. Setting the id clears the old pair at once,
 * then a detached lookup asks the catalogue's held apps before fetching.
 */
#include "LicensedApp.h"

#include "core/async/Detach.h"
#include "features/home/CatalogStore.h"

#include <QPointer>

namespace dovrek {

LicensedApp::LicensedApp(QObject *parent)
    : QObject(parent) {}

void LicensedApp::setAppId(const QString &appId) {
    if (appId == m_appId)
        return;
    m_appId = appId;
    emit appIdChanged();
    take(QString(), QString());
    if (!appId.isEmpty())
        detach(lookUp(appId), "library app lookup");
}

void LicensedApp::take(const QString &name, const QString &iconUrl) {
    if (name == m_name && iconUrl == m_iconUrl)
        return;
    m_name = name;
    m_iconUrl = iconUrl;
    emit found();
}

QCoro::Task<> LicensedApp::lookUp(QString appId) {
    // The object may be destroyed during the fetch, so no member is touched afterwards until this
    // pointer has been checked.
    QPointer self(this);
    CatalogStore *catalog = catalogStoreProvider();
    std::optional<AppModel> app = catalog->knownApp(appId);
    if (!app)
        app = co_await catalog->fetchApp(appId);
    // The tile may show another licence by now.
    if (!self || self->m_appId != appId)
        co_return;
    take(app->name, app->iconUrl.value_or(QString()));
}

} // namespace dovrek
