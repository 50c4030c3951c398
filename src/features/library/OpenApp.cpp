#include "OpenApp.h"

#include "core/platform/Paths.h"
#include "core/platform/Process.h"

#include <QCoroFuture>
#include <QDir>
#include <QtConcurrent>

#include <filesystem>

namespace dovrek::OpenApp {

namespace {

enum class Existence { Absent, Present, Unknown };

// Tells a missing file from one the system cannot examine (no access, I/O
// error): only the first lets the choice go on to the next candidate.
Existence existence(const QString &path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path.toStdU16String(), ec);
    if (ec)
        return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory
                   ? Existence::Absent
                   : Existence::Unknown;
    return status.type() == std::filesystem::file_type::not_found ? Existence::Absent
                                                                  : Existence::Present;
}

bool isRegularFile(const QString &path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path.toStdU16String(), ec);
}

} // namespace

std::optional<QString> chooseProgram(const QString &installedPath) {
    const Existence dir = existence(installedPath);
    if (dir == Existence::Unknown)
        return std::nullopt;
    if (dir == Existence::Present && QFileInfo(installedPath).isDir()) {
        // Sorted by name as Windows lists an NTFS directory, so the choice
        // does not depend on the file system's order.
        const QStringList names =
            QDir(installedPath)
                .entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
        for (const QString &name : names) {
            const QString lower = name.toLower();
            if (lower.endsWith(QLatin1String(".exe")) &&
                !lower.startsWith(QLatin1String("unins")) &&
                isRegularFile(Paths::join(installedPath, name)))
                return Paths::join(installedPath, name);
        }
    }
    for (const QString &fallback : {QStringLiteral("app.exe"), QStringLiteral("main.exe")}) {
        const QString path = Paths::join(installedPath, fallback);
        switch (existence(path)) {
        case Existence::Present:
            return path;
        case Existence::Unknown:
            return std::nullopt;
        case Existence::Absent:
            break;
        }
    }
    return std::nullopt;
}

QCoro::Task<bool> openApp(QString installedPath) {
    // The future is bound first: g++ 12 destroys a capturing lambda twice when
    // it is a temporary inside a co_await expression.
    auto choice = QtConcurrent::run([installedPath] { return chooseProgram(installedPath); });
    const std::optional<QString> program = co_await choice;
    if (!program)
        co_return false;
    Process::startDetached(*program, {}, installedPath);
    co_return true;
}

} // namespace dovrek::OpenApp
