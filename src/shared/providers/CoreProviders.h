#pragma once

namespace dovrek {

class AnswerCache;
class AppDatabase;
class InstalledAppsProvider;
class SecureStorage;

// The process-wide cells over the core services, each made on its first
// read (see ProcessCell). Making one touches neither the keychain nor the
// database file: those open at the first operation. The HTTP client's cell
// is apiClientProvider() (features/auth), which connects it to the sign-in
// state.
SecureStorage *secureStorageProvider();
AppDatabase *appDatabaseProvider();
InstalledAppsProvider *installedAppsProvider();
// The store's kept answers, in the default place: the catalogue keeps them,
// sign-out removes the user's; one worker thread orders the two.
AnswerCache *answerCacheProvider();

} // namespace dovrek
