#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace dovrek::InstallNames {

// True when `name` can be used as one file or directory name on every
// platform the client runs on: not empty, no path separator, not "..", no
// drive colon, no character or device name that Windows forbids, and no
// trailing dot or space (which Windows silently drops).
bool isSafeName(QStringView name);

// The slug becomes the install directory's and the default installer's name;
// an unsafe slug fails the install before anything is written.
// Throws Error(Kind::Validation).
void checkSlug(const QString &slug);

// The installer's file name: the server's "filename" reduced to the text after
// its last slash or backslash, or, without one, the slug and "-installer.exe".
// Throws Error(Kind::Validation) when the result is not a safe name.
QString installerFileName(const std::optional<QString> &serverFilename, const QString &slug);

} // namespace dovrek::InstallNames
