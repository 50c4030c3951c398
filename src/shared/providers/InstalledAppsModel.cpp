/*
 * Serves a list of installed apps to views, one row per app and one role per field. The list is
 * replaced as a whole through setApps(), and views read it back through data() using the names
 * from roleNames().
 */
#include "InstalledAppsModel.h"

namespace dovrek {

void InstalledAppsModel::setApps(QList<InstalledApp> apps) {
    // The swap must stay between the two reset calls, so that views drop their old indexes and
    // read the rows again. Selections and current items in a view do not survive it.
    beginResetModel();
    m_apps = std::move(apps);
    endResetModel();
}

int InstalledAppsModel::rowCount(const QModelIndex &parent) const {
    // A flat list has no children, so a valid parent gives 0 rows.
    return parent.isValid() ? 0 : int(m_apps.size());
}

QVariant InstalledAppsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_apps.size())
        return {};
    const InstalledApp &app = m_apps.at(index.row());
    // An absent value becomes an invalid QVariant, which QML sees as undefined rather than as
    // empty text.
    const auto optional = [](const std::optional<QString> &value) {
        return value ? QVariant(*value) : QVariant();
    };
    switch (role) {
    case AppIdRole:
        return app.appId;
    case AppSlugRole:
        return app.appSlug;
    case Qt::DisplayRole:
    case AppNameRole:
        return app.appName;
    case VersionRole:
        return app.version;
    case InstalledPathRole:
        return app.installedPath;
    case LicenseKeyRole:
        return app.licenseKey;
    case InstalledAtRole:
        return app.installedAt;
    case HasUpdateRole:
        return app.hasUpdate;
    case LatestVersionRole:
        return optional(app.latestVersion);
    case IconUrlRole:
        return optional(app.iconUrl);
    default:
        return {};
    }
}

QHash<int, QByteArray> InstalledAppsModel::roleNames() const {
    return {
        {AppIdRole, "appId"},
        {AppSlugRole, "appSlug"},
        {AppNameRole, "appName"},
        {VersionRole, "version"},
        {InstalledPathRole, "installedPath"},
        {LicenseKeyRole, "licenseKey"},
        {InstalledAtRole, "installedAt"},
        {HasUpdateRole, "hasUpdate"},
        {LatestVersionRole, "latestVersion"},
        {IconUrlRole, "iconUrl"},
    };
}

} // namespace dovrek
