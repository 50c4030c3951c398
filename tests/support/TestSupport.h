#pragma once

#include <QByteArray>
#include <QString>

namespace dovrek::test {

// Root of the source tree and of the build tree, as ctest passes them.
QString sourceDir();
QString binaryDir();

// A file's bytes; empty when it cannot be read.
QByteArray readFile(const QString &path);
// SHA-256 in lower-case hex, as the backend gives installers' digests.
QString sha256Hex(const QByteArray &bytes);

} // namespace dovrek::test
