#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace dovrek::devserver {

struct InstallerFile {
    QString path;
    QString fileName;
    QString sha256;
    qint64 size = 0;
};

// Makes the installers the server hands out: copies of the test installer
// program with a small trailer naming the app and version, so every app and
// version has its own file and digest and the installed app.exe knows what it
// is. A trailer after the end of an executable does not change how it runs.
class Installers {
public:
    using Payload = QList<QPair<QString, QString>>;

    // Reads the program once; throws std::runtime_error if it is missing.
    explicit Installers(const QString &programPath);

    // Writes the copy (mode 0755) and yields its name, size and SHA-256.
    // `padBytes` zero bytes go between the program and its payload.
    InstallerFile write(const QString &path, const Payload &payload, qint64 padBytes = 0) const;

    // Copies a ready-made installer as it is (an installer that checks its own bytes must
    // not get a trailer) and yields the same facts.
    static InstallerFile copy(const QString &source, const QString &path);

    static QByteArray trailer(const Payload &payload);

private:
    static InstallerFile writeBytes(const QString &path, const QByteArray &bytes);

    QByteArray m_program;
};

} // namespace dovrek::devserver
