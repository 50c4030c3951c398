/*
 * Looks up the tree roots in the environment, giving an empty string for an unset variable, and
 * wraps file reading and hashing for tests.
 */
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcessEnvironment>

namespace dovrek::test {

QString sourceDir()
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("DOVREK_SOURCE_DIR"));
}

QString binaryDir()
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("DOVREK_BINARY_DIR"));
}

// An empty file and an unreadable one give the same result.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace dovrek::test
