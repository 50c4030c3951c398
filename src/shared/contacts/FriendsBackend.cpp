/*
 * Connects the friends list to the process-wide services: requests go through the shared
 * ApiClient, and a chat opens as another process of this same executable. Request errors are not
 * caught here and reach whoever awaits the task.
 */
#include "FriendsBackend.h"

#include "features/auth/ApiClientProvider.h"

#include "core/api/ApiClient.h"
#include "core/platform/Process.h"
#include "shared/providers/CoreProviders.h"
#include "shared/providers/ProcessCell.h"

#include <QCoreApplication>

namespace dovrek {

FriendsBackend::FriendsBackend(QObject *parent)
    : QObject(parent) {}

QCoro::Task<QList<OnlineUser>> FriendsBackend::friends() {
    const ApiResponse response = co_await apiClientProvider()->get(QStringLiteral("/friends"));
    co_return OnlineUser::listFromJson(response.body);
}

QCoro::Task<> FriendsBackend::removeFriend(QString userId) {
    co_await apiClientProvider()->del(friendPath(userId));
}

AppDatabase *FriendsBackend::database() {
    return appDatabaseProvider();
}

// The new process learns whom to chat with from its arguments alone, so their order in
// chatArguments() must match what the start-up code reads.
void FriendsBackend::openChat(const OnlineUser &user) {
    Process::startDetached(QCoreApplication::applicationFilePath(), chatArguments(user),
                           QCoreApplication::applicationDirPath());
}

QString FriendsBackend::friendPath(const QString &userId) {
    return QStringLiteral("/friends/") + ApiClient::pathSegment(userId);
}

QStringList FriendsBackend::chatArguments(const OnlineUser &user) {
    // Separate list entries keep a display name with spaces in one piece.
    return {QStringLiteral("--chat"), user.id, user.displayName};
}

FriendsBackend *friendsBackendProvider() {
    return ProcessCell<FriendsBackend>::read(
        [] { return new FriendsBackend(QCoreApplication::instance()); });
}

} // namespace dovrek
