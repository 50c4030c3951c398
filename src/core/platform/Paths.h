#pragma once

#include <QString>

namespace dovrek::Paths {

// Joins two path pieces as plain text with the platform's separator
// (backslash on Windows, slash elsewhere). No normalisation is done.
QString join(const QString &a, const QString &b);
QString join(std::initializer_list<QString> parts);

// Per-user application-support directory of the client ("Dovrek" under the
// platform's data location: %APPDATA%\Dovrek, ~/.local/share/Dovrek). Created
// when missing; empty when it cannot be found or created.
QString appSupportDir();

// The user's temporary directory, in native form.
QString tempDir();

// Directory of the running executable, in native form.
QString executableDir();

} // namespace dovrek::Paths
