#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace dovrek {

struct OnlineUser;

// Opens a conversation: a new, detached process of this program with the
// arguments of ChatWindowTarget (the friend's id and display name, whatever
// it holds, and the signed-in user's id, encoded so that Qt cannot take any
// of it for an option of its own). Nothing is waited for. Tests point
// `program` at a recorder.
class ChatLauncher : public QObject {
    Q_OBJECT
public:
    // `signedInUser` yields the id of the user the window will belong to.
    ChatLauncher(QString program, std::function<QString()> signedInUser, QObject *parent = nullptr);

    const QString &program() const { return m_program; }
    // False (with a warning) when the process could not be started.
    bool openChat(const QString &friendId, const QString &displayName) const;

private:
    QString m_program;
    std::function<QString()> m_signedInUser;
};

// The process-wide launcher of this program's own executable.
ChatLauncher *chatLauncherProvider();
// openChat(user) of the friends manager and the contact panel.
bool openChat(const OnlineUser &user);

} // namespace dovrek
