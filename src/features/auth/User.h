#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace dovrek {

// The signed-in user. Immutable; the nickname is the name the user chose on
// this computer and never comes from the backend.
class User {
    Q_GADGET
    QML_VALUE_TYPE(user)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString email MEMBER email CONSTANT)
    Q_PROPERTY(QString displayName MEMBER displayName CONSTANT)
    Q_PROPERTY(QString role MEMBER role CONSTANT)
    Q_PROPERTY(QString effectiveName READ effectiveName CONSTANT)
    Q_PROPERTY(bool isDeveloper READ isDeveloper CONSTANT)
    Q_PROPERTY(bool isAdmin READ isAdmin CONSTANT)
    Q_PROPERTY(QString nickname READ nicknameText CONSTANT)
public:
    QString id;
    QString email;
    QString displayName;
    QString role = QStringLiteral("user");
    std::optional<QString> avatarUrl;
    std::optional<QString> nickname;

    // "id", "email" and "displayName" must be strings; "role" and
    // "avatarUrl" strings or null. Throws dovrek::Error (Validation).
    static User fromJson(const QJsonObject &json);

    // The trimmed nickname when not empty, else the first word of the
    // display name.
    QString effectiveName() const;
    bool isDeveloper() const;
    bool isAdmin() const;
    // The nickname as stored, the empty text when there is none.
    QString nicknameText() const { return nickname.value_or(QString()); }
    // A copy with `nickname`; none keeps the current one.
    User copyWith(const std::optional<QString> &nickname) const;

    bool operator==(const User &other) const = default;
};

// The authentication state: the user (none when signed out), whether a
// sign-in runs and the last sign-in error.
struct AuthState {
    std::optional<User> user;
    bool isLoading = false;
    std::optional<QString> error;

    // `user` and `isLoading` keep their values when not given; `error` is
    // always replaced, by none when not given.
    AuthState copyWith(std::optional<User> newUser = std::nullopt,
                       std::optional<bool> newLoading = std::nullopt,
                       std::optional<QString> newError = std::nullopt) const;

    bool operator==(const AuthState &other) const = default;
};

} // namespace dovrek

Q_DECLARE_METATYPE(dovrek::User)
