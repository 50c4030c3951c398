#pragma once

#include <QString>

namespace dovrek::devserver {

// Unpredictable text from the operating system's random source (OpenSSL),
// URL-safe base64 of `bytes` random bytes. Used for tokens, session and
// payment ids: anything whose knowledge grants access.
QString randomToken(int bytes = 32);

// A short unguessable id with a readable prefix ("inv_", "pi_", ...).
QString randomId(const QString &prefix, int bytes = 12);

// Upper-case letters and digits, for licence keys.
QString randomKeyGroup(int length);

} // namespace dovrek::devserver
