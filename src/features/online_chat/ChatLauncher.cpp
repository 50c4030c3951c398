/*
 * Starts each chat window as a separate process of the given program and registers its process id
 * with OrderlyExit. The free openChat() goes through the process-wide launcher, which reruns the
 * current executable.
 */
#include "ChatLauncher.h"

#include "core/config/Error.h"
#include "core/platform/OrderlyExit.h"
#include "core/platform/Process.h"
#include "features/auth/AuthNotifier.h"
#include "models/ChatWindowTarget.h"
#include "models/OnlineUser.h"
#include "shared/providers/ProcessCell.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace dovrek {

ChatLauncher::ChatLauncher(QString program, std::function<QString()> signedInUser, QObject *parent)
    : QObject(parent)
    , m_program(std::move(program))
    , m_signedInUser(std::move(signedInUser)) {}

bool ChatLauncher::openChat(const QString &friendId, const QString &displayName) const {
    try {
        // The signed-in user is asked for at each call, so a window belongs to whoever is signed
        // in when it is opened, not when the launcher was made.
        const ChatWindowTarget target{friendId, displayName, m_signedInUser()};
        const qint64 pid = Process::startDetached(m_program, target.arguments(),
                                                  QFileInfo(m_program).absolutePath());
        OrderlyExit::addChildProcess(pid);
        return true;
    } catch (const Error &e) {
        qWarning("Chat window could not start: %s", qPrintable(e.message()));
        return false;
    }
}

ChatLauncher *chatLauncherProvider() {
    return ProcessCell<ChatLauncher>::read([] {
        return new ChatLauncher(
            QCoreApplication::applicationFilePath(),
            [] {
                // With nobody signed in the id is empty, and the window is still started.
                const auto &user = authProvider()->state().user;
                return user ? user->id : QString();
            },
            QCoreApplication::instance());
    });
}

bool openChat(const OnlineUser &user) {
    return chatLauncherProvider()->openChat(user.id, user.displayName);
}

} // namespace dovrek
