#pragma once

#include "features/online_chat/models/OnlineUser.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

namespace dovrek {

class AppDatabase;

// What the contact panel needs from outside: the friends list and the removal
// of a friend on the backend, the contact cache, and the start of a chat
// window. One per process (friendsBackendProvider); tests install their own.
class FriendsBackend : public QObject {
    Q_OBJECT
public:
    explicit FriendsBackend(QObject *parent);

    // GET /friends, read strictly: one malformed friend fails the whole list.
    virtual QCoro::Task<QList<OnlineUser>> friends();
    // DELETE /friends/<id>; the id travels as one path segment.
    virtual QCoro::Task<> removeFriend(QString userId);
    virtual AppDatabase *database();
    // Starts this program in chat-window mode for the friend.
    virtual void openChat(const OnlineUser &user);

    // "/friends/" and the id, percent-encoded so that no character of it can
    // reach another path or add a query.
    static QString friendPath(const QString &userId);
};

FriendsBackend *friendsBackendProvider();

} // namespace dovrek
