#pragma once

#include "AsyncCell.h"
#include "InstalledAppsModel.h"

#include <QPointer>

namespace dovrek {

class AppDatabase;

// The live list of installed applications: every row of installed_apps,
// loaded once when created and again after every write to the table made
// through the database. A reload keeps the rows on show until the new ones
// arrive, and they stay through a failure. Screens bind to `status`,
// `error` and `model`.
class InstalledAppsProvider : public AsyncCell {
    Q_OBJECT
    Q_PROPERTY(dovrek::InstalledAppsModel *model READ model CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY delivered)
    Q_PROPERTY(int updateCount READ updateCount NOTIFY delivered)

public:
    explicit InstalledAppsProvider(AppDatabase *database, QObject *parent = nullptr);

    InstalledAppsModel *model() { return &m_model; }
    // The rows of the last successful load.
    const QList<InstalledApp> &apps() const { return m_model.apps(); }
    int count() const { return int(apps().size()); }
    // Rows whose has_update is set.
    int updateCount() const;

protected:
    QCoro::Task<std::function<void()>> fetch() override;

private:
    QPointer<AppDatabase> m_database;
    InstalledAppsModel m_model;
};

} // namespace dovrek
