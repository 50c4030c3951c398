/*
 * Holds the installed apps as a flat, read-only list model whose content changes by full
 * replacement.
 */
#pragma once

#include "core/db/InstalledApp.h"

#include <QAbstractListModel>
#include <QList>

namespace dovrek {

// The rows of installed_apps as a list for views.
class InstalledAppsModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Starts above Qt::UserRole to stay clear of Qt's own roles. A new role also needs a case in
    // data() and a name in roleNames().
    enum Role {
        AppIdRole = Qt::UserRole + 1,
        AppSlugRole,
        AppNameRole,
        VersionRole,
        InstalledPathRole,
        LicenseKeyRole,
        InstalledAtRole,
        HasUpdateRole,
        LatestVersionRole,
        IconUrlRole,
    };

    using QAbstractListModel::QAbstractListModel;

    // Refers to the live list, so copy it if it must outlast the next setApps().
    const QList<InstalledApp> &apps() const { return m_apps; }
    void setApps(QList<InstalledApp> apps);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<InstalledApp> m_apps;
};

} // namespace dovrek
