#include "InstallerFolder.h"

#include "core/config/Error.h"
#include "core/platform/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace dovrek {

namespace {

const QString kPrefix = QStringLiteral("dovrek-install-");

QDateTime cutoff() {
    return QDateTime::currentDateTimeUtc().addSecs(
        -std::chrono::seconds(InstallerFolder::kKeep).count());
}

} // namespace

// Folders of earlier installs whose installers have had their time. A folder
// still in use cannot be removed on Windows and is left for a later sweep.
void InstallerFolder::sweep(const QString &tempDir) {
    const QDateTime oldest = cutoff();
    const QFileInfoList folders = QDir(tempDir).entryInfoList(
        {kPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &folder : folders) {
        if (folder.lastModified().toUTC() < oldest)
            QDir(folder.absoluteFilePath()).removeRecursively();
    }
}

std::optional<InstallerFolder> InstallerFolder::adopt(const QString &tempDir, const QString &path) {
    const QFileInfo folder(path);
    // Only a folder of ours straight inside the temporary directory: a row
    // naming any other place is not followed.
    // A folder someone else made, or one open to others, may hold an
    // installer swapped by them: never adopted.
    if (!folder.fileName().startsWith(kPrefix) || folder.isSymLink() || !folder.isDir() ||
        QFileInfo(folder.absolutePath()).canonicalFilePath() !=
            QFileInfo(tempDir).canonicalFilePath() ||
        !Paths::isPrivateDir(path) || folder.lastModified().toUTC() < cutoff())
        return std::nullopt;
    return InstallerFolder(path);
}

InstallerFolder InstallerFolder::create(const QString &tempDir) {
    if (tempDir.isEmpty())
        throw Error(Error::Kind::File,
                    QStringLiteral("No folder of the user's own can be made for the installer"));
    sweep(tempDir);
    // A fresh name every time, made by mkdir alone: a name that exists (even
    // a link planted in a shared /tmp) fails and the next name is tried.
    constexpr int kAttempts = 8;
    for (int i = 0; i < kAttempts; ++i) {
        const QString name =
            kPrefix + QString::number(QRandomGenerator::system()->generate64(), 36);
        const QString path = Paths::join(tempDir, name);
        if (QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return InstallerFolder(path);
    }
    throw Error(Error::Kind::File,
                QStringLiteral("Cannot create a folder for the installer in %1").arg(tempDir));
}

QString InstallerFolder::filePath(const QString &fileName) const {
    return Paths::join(m_path, fileName);
}

void InstallerFolder::remove() const {
    QDir(m_path).removeRecursively();
}

} // namespace dovrek
