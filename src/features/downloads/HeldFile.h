#pragma once

#include <QString>

namespace dovrek {

// Keeps a checked installer exactly as it was checked until it has been
// started. On Windows the file stays open with only reading shared: nobody,
// the user's own programs included, can write, rename or delete it, while
// Windows can still start a program from it. Other platforms have no such
// lock; there the installer's private folder (InstallerFolder) keeps every
// other user out.
class HeldFile {
public:
    // Throws Error(Kind::File) when the file cannot be held.
    explicit HeldFile(const QString &path);
    ~HeldFile();

    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

private:
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#endif
};

} // namespace dovrek
