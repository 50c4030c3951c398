#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace dovrek {

// A folder of the user's private temporary directory (Paths::privateTempDir)
// that holds one downloaded
// installer and nothing else, open to the user alone. Every download gets a
// fresh one: installers that share a file name ("setup.exe") never meet, two
// downloads never write one ".part" file, and no other user can reach the
// file between its check and its start.
class InstallerFolder {
public:
    // A started installer runs on its own and may read its file for as long
    // as it runs, so its folder stays; later installs clear the folders
    // older than this.
    static constexpr std::chrono::hours kKeep{24};

    // Makes a new folder under `tempDir` (mode 0700; on Windows an access
    // list naming the user alone) and removes the folders of earlier
    // installs older than kKeep. Throws Error(Kind::File).
    static InstallerFolder create(const QString &tempDir);

    // The folder at `path` when it is one this client made in `tempDir`, the
    // user's alone (Paths::isPrivateDir) and younger than kKeep (a download
    // kept across a restart); none otherwise.
    static std::optional<InstallerFolder> adopt(const QString &tempDir, const QString &path);

    // Removes the folders of earlier installs older than kKeep.
    static void sweep(const QString &tempDir);

    const QString &path() const { return m_path; }
    QString filePath(const QString &fileName) const;

    // Deletes the folder with its contents: for an installer that will not
    // be started.
    void remove() const;

private:
    explicit InstallerFolder(QString path)
        : m_path(std::move(path)) {}

    QString m_path;
};

} // namespace dovrek
