#pragma once

#include <QString>
#include <stdexcept>

namespace dovrek::devserver {

// A request that cannot be served: the HTTP status and the text that goes into
// the JSON error body {"message": ...}. Handlers throw it; the route wrapper
// turns it into the response.
class ApiError : public std::runtime_error {
public:
    ApiError(int status, const QString &message)
        : std::runtime_error(message.toStdString())
        , m_status(status)
        , m_message(message) {}

    int status() const noexcept { return m_status; }
    const QString &message() const noexcept { return m_message; }

    static ApiError badRequest(const QString &message) { return {400, message}; }
    static ApiError unauthorized(const QString &message) { return {401, message}; }
    static ApiError forbidden(const QString &message) { return {403, message}; }
    static ApiError notFound(const QString &message) { return {404, message}; }
    static ApiError conflict(const QString &message) { return {409, message}; }

private:
    int m_status;
    QString m_message;
};

} // namespace dovrek::devserver
