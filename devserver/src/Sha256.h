#pragma once

#include <QByteArray>
#include <QString>

namespace dovrek::devserver {

// SHA-256 as 64 lower-case hexadecimal digits (OpenSSL EVP).
QString sha256Hex(const QByteArray &data);

// The digest of a file, read in chunks; throws std::runtime_error when the
// file cannot be read.
QString sha256File(const QString &path);

} // namespace dovrek::devserver
