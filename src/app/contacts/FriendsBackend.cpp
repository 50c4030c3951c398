/*
 * Forwards the contact panel's requests to the online backend, the database provider and the chat
 * launcher, and keeps no state of its own.
 */
#include "FriendsBackend.h"

#include "core/api/ApiClient.h"
#include "features/online_chat/ChatLauncher.h"
#include "features/online_chat/OnlineBackend.h"
#include "shared/providers/CoreProviders.h"
#include "shared/providers/ProcessCell.h"

#include <QCoreApplication>

namespace dovrek {

FriendsBackend::FriendsBackend(QObject *parent)
    : QObject(parent) {}

// Through the online chat's backend, which tells the store's connection state
// what it found.
QCoro::Task<QList<OnlineUser>> FriendsBackend::friends() {
    const QJsonValue body = co_await onlineBackendProvider()->get(QStringLiteral("/friends"));
    co_return OnlineUser::listFromJson(body);
}

QCoro::Task<> FriendsBackend::removeFriend(QString userId) {
    co_await onlineBackendProvider()->del(friendPath(userId));
}

AppDatabase *FriendsBackend::database() {
    return appDatabaseProvider();
}

void FriendsBackend::openChat(const OnlineUser &user) {
    // The qualifier picks the free function; a bare openChat would find this method again and
    // recurse without end.
    dovrek::openChat(user);
}

QString FriendsBackend::friendPath(const QString &userId) {
    // An id of a/b?c gives /friends/a%2Fb%3Fc, still one segment with no query.
    return QStringLiteral("/friends/") + ApiClient::pathSegment(userId);
}

FriendsBackend *friendsBackendProvider() {
    // The application object becomes the parent and deletes the backend with itself.
    return ProcessCell<FriendsBackend>::read(
        [] { return new FriendsBackend(QCoreApplication::instance()); });
}

} // namespace dovrek
