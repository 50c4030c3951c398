#include "FriendsBackend.h"

#include "features/auth/ApiClientProvider.h"

#include "core/api/ApiClient.h"
#include "features/online_chat/ChatLauncher.h"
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

void FriendsBackend::openChat(const OnlineUser &user) {
    dovrek::openChat(user);
}

QString FriendsBackend::friendPath(const QString &userId) {
    return QStringLiteral("/friends/") + ApiClient::pathSegment(userId);
}

FriendsBackend *friendsBackendProvider() {
    return ProcessCell<FriendsBackend>::read(
        [] { return new FriendsBackend(QCoreApplication::instance()); });
}

} // namespace dovrek
