#include "CoreProviders.h"

#include "ProcessCell.h"
#include "core/api/ApiClient.h"
#include "core/storage/SecureStorage.h"

namespace dovrek {

SecureStorage *secureStorageProvider() {
    return ProcessCell<SecureStorage>::read(
        [] { return new SecureStorage(QCoreApplication::instance()); });
}

ApiClient *apiClientProvider() {
    return ProcessCell<ApiClient>::read([] {
        return new ApiClient(secureStorageProvider(), Config::instance(),
                             QCoreApplication::instance());
    });
}

} // namespace dovrek
