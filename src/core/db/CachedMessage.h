#pragma once

#include <QDateTime>
#include <QString>

namespace dovrek {

// One row of `cached_messages`: a message of a conversation with a friend.
struct CachedMessage {
    QString id;
    QString peerId;
    QString senderId;
    QString messageText;
    bool isMe = false;
    QDateTime createdAt; // whole seconds, local time

    bool operator==(const CachedMessage &) const = default;
};

} // namespace dovrek
