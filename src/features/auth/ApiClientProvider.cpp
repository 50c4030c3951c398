/*
 * Makes the shared client on first use and ties it to the sign-in state before handing it out, so
 * that even its first failed renewal is reported.
 */
#include "ApiClientProvider.h"

#include "AuthNotifier.h"
#include "core/api/ApiClient.h"
#include "shared/providers/CoreProviders.h"
#include "shared/providers/ProcessCell.h"

namespace dovrek {

ApiClient *apiClientProvider() {
    return ProcessCell<ApiClient>::read([] {
        auto *client = new ApiClient(secureStorageProvider(), Config::instance(),
                                     QCoreApplication::instance());
        // This may make the notifier, whose constructor keeps its client source without calling
        // it, so the two providers do not call each other endlessly.
        authProvider()->connectClient(client);
        return client;
    });
}

} // namespace dovrek
