#include "ChatLauncher.h"

#include "core/config/Error.h"
#include "core/platform/OrderlyExit.h"
#include "core/platform/Process.h"
#include "models/OnlineUser.h"
#include "shared/providers/ProcessCell.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace dovrek {

ChatLauncher::ChatLauncher(QString program, QObject *parent)
    : QObject(parent)
    , m_program(std::move(program)) {}

bool ChatLauncher::openChat(const QString &userId, const QString &displayName) const {
    try {
        const qint64 pid =
            Process::startDetached(m_program, {QStringLiteral("--chat"), userId, displayName},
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
        return new ChatLauncher(QCoreApplication::applicationFilePath(),
                                QCoreApplication::instance());
    });
}

bool openChat(const OnlineUser &user) {
    return chatLauncherProvider()->openChat(user.id, user.displayName);
}

} // namespace dovrek
