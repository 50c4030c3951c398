#pragma once

#include "core/config/Config.h"
#include "core/storage/SecretStore.h"

#include <QString>

namespace dovrek {

// The user's secure store through QtKeychain (Secret Service on Linux,
// Credential Manager on Windows), under one service name. Secrets never go
// to a plain file: without a store every operation fails.
//
// A locked Secret Service answers reads as if the entries were missing. So a
// write of `markerKey` (the access token) leaves a marker file, with no
// secret in it, and removing that key removes it; while the marker is there,
// a missing entry is taken for a locked store, unless the Secret Service says
// its collection is unlocked (then the entry is really missing; for
// `markerKey` the marker goes too). A store that does not answer within
// `timeout` fails as well.
class KeychainStore : public SecretStore {
public:
    KeychainStore(QString service, QString markerKey, QString markerPath, Millis timeout);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // Beside the session lock, in the client's per-user data folder.
    static QString defaultMarkerPath();

private:
    QString m_service;
    QString m_markerKey;
    QString m_markerPath;
    Millis m_timeout;
};

} // namespace dovrek
