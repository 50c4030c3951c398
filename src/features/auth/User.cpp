/*
 * Builds the user from a backend record and derives the name and rights shown for it. Users and
 * states change by copying: each copyWith() returns a new value and leaves its source untouched.
 */
#include "User.h"

#include "core/api/RecordReader.h"

namespace dovrek {

User User::fromJson(const QJsonObject &json) {
    const RecordReader record(json, QStringLiteral("User record"));
    User user;
    user.id = record.string(u"id");
    user.email = record.string(u"email");
    user.displayName = record.string(u"displayName");
    user.role = record.optionalString(u"role").value_or(QStringLiteral("user"));
    user.avatarUrl = record.optionalString(u"avatarUrl");
    return user;
}

QString User::effectiveName() const {
    const QString nick = nickname.value_or(QString()).trimmed();
    if (!nick.isEmpty())
        return nick;
    // "Anna Maria" gives "Anna"; without a blank indexOf() returns -1 and the whole name is used.
    const qsizetype blank = displayName.indexOf(QLatin1Char(' '));
    return blank < 0 ? displayName : displayName.left(blank);
}

bool User::isDeveloper() const {
    return role == QLatin1String("developer") || role == QLatin1String("admin");
}

bool User::isAdmin() const {
    return role == QLatin1String("admin");
}

User User::copyWith(const std::optional<QString> &newNickname) const {
    User copy = *this;
    // None cannot clear a nickname, but an empty one replaces it, and effectiveName() then falls
    // back to the display name.
    if (newNickname)
        copy.nickname = newNickname;
    return copy;
}

AuthState AuthState::copyWith(std::optional<User> newUser, std::optional<bool> newLoading,
                              std::optional<QString> newError) const {
    AuthState next;
    // None keeps the user, so signing out takes a fresh AuthState instead.
    next.user = newUser ? newUser : user;
    next.isLoading = newLoading.value_or(isLoading);
    next.error = std::move(newError);
    return next;
}

} // namespace dovrek
