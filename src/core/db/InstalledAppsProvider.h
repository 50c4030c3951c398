#pragma once

#include "core/db/InstalledApp.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

#include <QCoroTask>

namespace dovrek {

class AppDatabase;

// The live list of installed applications: every row of installed_apps,
// loaded once when created and again after every write to the table made
// through the database. Screens bind to `status`, `error` and the rows.
class InstalledAppsProvider : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString error READ error NOTIFY statusChanged)
    Q_PROPERTY(int count READ count NOTIFY appsChanged)
    Q_PROPERTY(int updateCount READ updateCount NOTIFY appsChanged)

public:
    enum class Status { Loading, Ready, Error };
    Q_ENUM(Status)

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

    explicit InstalledAppsProvider(AppDatabase *database, QObject *parent = nullptr);

    Status status() const { return m_status; }
    // The failure's own text while status is Error.
    QString error() const { return m_error; }
    // The rows of the last successful load; they stay through a later failure.
    const QList<InstalledApp> &apps() const { return m_apps; }
    int count() const { return int(m_apps.size()); }
    // Rows whose has_update is set.
    int updateCount() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Loads the list again.
    Q_INVOKABLE void reload();

Q_SIGNALS:
    void statusChanged();
    void appsChanged();
    // Every delivery, of a list or of a failure.
    void delivered();

private:
    QCoro::Task<> load();

    QPointer<AppDatabase> m_database;
    Status m_status = Status::Loading;
    QString m_error;
    QList<InstalledApp> m_apps;
    quint64 m_generation = 0;
};

} // namespace dovrek
