/*
 * Creates the core services on first read and parents them to the application object. That object
 * must exist before the first read, because QCoreApplication::instance() is null until then.
 */
#include "CoreProviders.h"

#include "InstalledAppsProvider.h"
#include "ProcessCell.h"
#include "core/db/AppDatabase.h"
#include "core/storage/AnswerCache.h"
#include "core/storage/SecureStorage.h"

namespace dovrek {

SecureStorage *secureStorageProvider() {
    return ProcessCell<SecureStorage>::read(
        [] { return new SecureStorage(QCoreApplication::instance()); });
}

AppDatabase *appDatabaseProvider() {
    return ProcessCell<AppDatabase>::read(
        [] { return new AppDatabase(QCoreApplication::instance()); });
}

// The first read also reads the database cell, so the provider watches the same AppDatabase that
// other callers of appDatabaseProvider() get.
InstalledAppsProvider *installedAppsProvider() {
    return ProcessCell<InstalledAppsProvider>::read([] {
        return new InstalledAppsProvider(appDatabaseProvider(), QCoreApplication::instance());
    });
}

AnswerCache *answerCacheProvider() {
    return ProcessCell<AnswerCache>::read([] {
        return new AnswerCache(AnswerCache::defaultRoot(), AnswerCache::kDefaultMaxBytes,
                               QCoreApplication::instance());
    });
}

} // namespace dovrek
