#include "HeldFile.h"

#include "core/config/Error.h"

#include <QDir>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace dovrek {

#ifdef Q_OS_WIN

HeldFile::HeldFile(const QString &path) {
    // FILE_SHARE_READ alone: later opens for writing or deleting (which a
    // rename needs) fail with a sharing violation; CreateProcess opens the
    // image for reading and execution, which this share allows.
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    HANDLE handle = CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw Error(Error::Kind::File, QStringLiteral("Cannot hold %1 for its start (error %2)")
                                           .arg(QDir::toNativeSeparators(path))
                                           .arg(GetLastError()));
    m_handle = handle;
}

HeldFile::~HeldFile() {
    CloseHandle(static_cast<HANDLE>(m_handle));
}

#else

HeldFile::HeldFile(const QString &path) {
    Q_UNUSED(path);
}

HeldFile::~HeldFile() = default;

#endif

} // namespace dovrek
