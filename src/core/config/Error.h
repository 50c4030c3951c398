#pragma once

#include <QString>
#include <exception>

namespace dovrek {

// A failure of an asynchronous operation. Coroutines throw it; the screen that
// started the operation decides what the user sees, usually `message()`.
class Error : public std::exception {
public:
    enum class Kind {
        Http,
        Timeout,
        Connection,
        Validation,
        File,
        Process,
        Database,
        Storage,
        Cancelled
    };

    Error(Kind kind, QString message);

    Kind kind() const noexcept { return m_kind; }
    QString kindName() const;
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    static QString kindName(Kind kind);

private:
    Kind m_kind;
    QString m_message;
    QByteArray m_utf8;
};

} // namespace dovrek
