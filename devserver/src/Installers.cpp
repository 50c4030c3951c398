/*
 * Produces installer files on disk from one base program held in memory. write() appends padding
 * and a text trailer to that program, while copy() takes an existing file unchanged; both end in
 * writeBytes(), which puts the file in place and returns its path, name, hash and size.
 */
#include "Installers.h"

#include "Sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <stdexcept>

namespace dovrek::devserver {

// The program is read once and kept, so later writes do not depend on the source file. A missing
// program stops construction with an exception.
Installers::Installers(const QString &programPath) {
    QFile file(programPath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("cannot read the test installer %1: %2 (build "
                                                "dovrek-test-installer or pass --installer)")
                                     .arg(programPath, file.errorString())
                                     .toStdString());
    m_program = file.readAll();
}

QByteArray Installers::trailer(const Payload &payload) {
    QByteArray out("\n--DOVREK-PAYLOAD--\n");
    for (const auto &[key, value] : payload) {
        QString clean = value;
        // One line holds one entry, so a line break in a value would start a false entry: "a\nb"
        // is written as "a b". Keys are written as given and must not contain "=" or a line break.
        clean.replace(QLatin1Char('\n'), QLatin1Char(' '));
        out += key.toUtf8() + '=' + clean.toUtf8() + '\n';
    }
    out += "--END--\n";
    return out;
}

InstallerFile Installers::write(const QString &path, const Payload &payload,
                                qint64 padBytes) const {
    // The program stays at the very start and the trailer at the very end, so the trailer can be
    // found from the end whatever the padding. The padding only adds size.
    return writeBytes(path, m_program + QByteArray(padBytes, '\0') + trailer(payload));
}

InstallerFile Installers::copy(const QString &source, const QString &path) {
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("cannot read the client installer %1: %2")
                                     .arg(source, file.errorString())
                                     .toStdString());
    return writeBytes(path, file.readAll());
}

InstallerFile Installers::writeBytes(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written under a temporary name and renamed (no sync to disk: the files
    // are made again on every start), so nobody ever downloads half a file.
    const QString tmp = path + QStringLiteral(".tmp");
    QFile file(tmp);
    // The flush pushes buffered bytes out here, so a full disk is noticed before the rename.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush())
        throw std::runtime_error(
            QStringLiteral("cannot write %1: %2").arg(tmp, file.errorString()).toStdString());
    file.close();
    // Sets mode 0755 before the rename, so the file is executable from the moment it appears under
    // its final name.
    QFile::setPermissions(tmp, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                   QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                   QFileDevice::ExeOther);
    // std::rename replaces an existing target, which QFile::rename refuses to do. A download
    // already running keeps reading the old file through its open descriptor.
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0)
        throw std::runtime_error(QStringLiteral("cannot write %1").arg(path).toStdString());
    // Hash and size are taken from the bytes in memory, not read back from disk.
    return {path, QFileInfo(path).fileName(), sha256Hex(bytes), bytes.size()};
}

} // namespace dovrek::devserver
