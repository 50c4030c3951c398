#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace dovrek {

// The platform's store of secrets, one entry at a time: what SecureStorage
// is built on. A missing entry reads as none; a store that cannot answer
// (locked, not running, too slow) throws dovrek::Error of kind Storage,
// whose message names the key, never the value.
class SecretStore {
public:
    virtual ~SecretStore();

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

} // namespace dovrek
