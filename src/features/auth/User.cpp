/*
 * Builds a User from a JSON record and derives changed copies of User and AuthState, leaving the
 * originals as they were. fromJson() reads its fields through two helpers that throw at the first
 * one of a wrong type, so a caller gets a complete user or none.
 */
#include "User.h"

#include "core/config/Error.h"

namespace dovrek {

namespace {
[[noreturn]] void fail(const QString &key, const QString &expected) {
    throw Error(Error::Kind::Validation,
                QStringLiteral("User record: \"%1\" must be %2").arg(key, expected));
}

QString required(const QJsonObject &json, const QString &key) {
    const QJsonValue v = json.value(key);
    if (!v.isString())
        fail(key, QStringLiteral("a string"));
    return v.toString();
}

std::optional<QString> optional(const QJsonObject &json, const QString &key) {
    const QJsonValue v = json.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        fail(key, QStringLiteral("a string or null"));
    return v.toString();
}
} // namespace

User User::fromJson(const QJsonObject &json) {
    User user;
    user.id = required(json, QStringLiteral("id"));
    user.email = required(json, QStringLiteral("email"));
    user.displayName = required(json, QStringLiteral("displayName"));
    // The default stands in for an absent or null role only; an empty string is kept as it is.
    user.role = optional(json, QStringLiteral("role")).value_or(QStringLiteral("user"));
    user.avatarUrl = optional(json, QStringLiteral("avatarUrl"));
    return user;
}

QString User::effectiveName() const {
    const QString nick = nickname.value_or(QString()).trimmed();
    if (!nick.isEmpty())
        return nick;
    // "Ada Lovelace" gives "Ada"; a name without a space is returned whole.
    const qsizetype blank = displayName.indexOf(QLatin1Char(' '));
    return blank < 0 ? displayName : displayName.left(blank);
}

// An admin counts as a developer too. The match is exact, case included.
bool User::isDeveloper() const {
    return role == QLatin1String("developer") || role == QLatin1String("admin");
}

bool User::isAdmin() const {
    return role == QLatin1String("admin");
}

User User::copyWith(const std::optional<QString> &newNickname) const {
    User copy = *this;
    // An empty text does replace the nickname, and effectiveName() then falls back to the display
    // name.
    if (newNickname)
        copy.nickname = newNickname;
    return copy;
}

AuthState AuthState::copyWith(std::optional<User> newUser, std::optional<bool> newLoading,
                              std::optional<QString> newError) const {
    AuthState next;
    // None means "keep", so this method cannot clear the user; that takes a fresh AuthState.
    next.user = newUser ? newUser : user;
    next.isLoading = newLoading.value_or(isLoading);
    next.error = std::move(newError);
    return next;
}

} // namespace dovrek
