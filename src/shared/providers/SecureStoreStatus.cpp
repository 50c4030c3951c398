/*
 * Passes the secure storage's reachability on to the window, and the window's wish to retry back
 * to the storage. It keeps no copy of the state: changed() only says to read unreachable() again,
 * which asks the storage.
 */
#include "SecureStoreStatus.h"

#include "core/storage/SecureStorage.h"
#include "shared/providers/CoreProviders.h"
#include "shared/providers/ProcessCell.h"

namespace dovrek {

const QString SecureStoreStatus::kNotice =
    QStringLiteral("Аюулгүй хадгалах сан түгжээтэй эсвэл хүрэх боломжгүй байна. "
                   "Дахин оролдож байна...");

// The storage is not owned and is used unchecked, so it must be non-null and outlive this object.
SecureStoreStatus::SecureStoreStatus(SecureStorage *storage, QObject *parent)
    : QObject(parent)
    , m_storage(storage) {
    connect(m_storage, &SecureStorage::reachableChanged, this, &SecureStoreStatus::changed);
}

SecureStoreStatus *secureStoreStatusProvider() {
    return ProcessCell<SecureStoreStatus>::read([] {
        return new SecureStoreStatus(secureStorageProvider(), QCoreApplication::instance());
    });
}

SecureStoreStatus *SecureStoreStatus::create(QQmlEngine *, QJSEngine *) {
    return exposeToQml(secureStoreStatusProvider());
}

bool SecureStoreStatus::unreachable() const {
    return !m_storage->reachable();
}

void SecureStoreStatus::retry() {
    m_storage->retryNow();
}

} // namespace dovrek
