#pragma once

#include <QObject>
#include <QString>

namespace dovrek {

struct OnlineUser;

// Opens a conversation: a new, detached process of this program with
// "--chat", the user's id and the display name as one argument, whatever it
// holds. Nothing is waited for. Tests point `program` at a recorder.
class ChatLauncher : public QObject {
    Q_OBJECT
public:
    explicit ChatLauncher(QString program, QObject *parent = nullptr);

    const QString &program() const { return m_program; }
    // False (with a warning) when the process could not be started.
    bool openChat(const QString &userId, const QString &displayName) const;

private:
    QString m_program;
};

// The process-wide launcher of this program's own executable.
ChatLauncher *chatLauncherProvider();
// openChat(user) of the friends manager and the contact panel.
bool openChat(const OnlineUser &user);

} // namespace dovrek
