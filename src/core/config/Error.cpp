/*
 * Builds the exception that failed asynchronous operations throw and maps its kind to a fixed
 * name.
 */
#include "Error.h"

namespace dovrek {

// The UTF-8 copy is made from the member, because the parameter has been moved from by then;
// storing it keeps the pointer from what() valid as long as the object.
Error::Error(Kind kind, QString message)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_utf8(m_message.toUtf8()) {}

QString Error::kindName() const {
    return kindName(m_kind);
}

QString Error::kindName(Kind kind) {
    switch (kind) {
    case Kind::Http:
        return QStringLiteral("HttpError");
    case Kind::Timeout:
        return QStringLiteral("TimeoutError");
    case Kind::Connection:
        return QStringLiteral("ConnectionError");
    case Kind::Validation:
        return QStringLiteral("ValidationError");
    case Kind::File:
        return QStringLiteral("FileError");
    case Kind::Process:
        return QStringLiteral("ProcessError");
    case Kind::Database:
        return QStringLiteral("DatabaseError");
    case Kind::Storage:
        return QStringLiteral("StorageError");
    case Kind::Cancelled:
        return QStringLiteral("Cancelled");
    }
    // Reached only by a value outside the enumeration.
    return QStringLiteral("Error");
}

} // namespace dovrek
