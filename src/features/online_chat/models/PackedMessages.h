#pragma once

#include "OnlineMessage.h"

#include <QByteArray>
#include <QList>

namespace dovrek {

// Messages held out of a list view, oldest first, packed into one buffer:
// per message its time, flags and the UTF-8 of its id and text, with no
// string or allocation of its own. A long conversation keeps here what its
// view does not show, at about a third of what the messages cost as
// OnlineMessage values.
class PackedMessages {
public:
    qsizetype size() const { return m_starts.size(); }
    bool isEmpty() const { return m_starts.isEmpty(); }
    // Bytes held, buffer and index.
    qsizetype bytes() const;

    // `message` is newer than every message held.
    void append(const OnlineMessage &message);
    // The newest `count` messages (all when there are fewer), oldest first;
    // they are no longer held.
    QList<OnlineMessage> takeNewest(qsizetype count);
    // Frees the room kept for more.
    void squeeze();

private:
    OnlineMessage at(qsizetype index) const;

    QByteArray m_bytes;
    QList<qsizetype> m_starts;
};

} // namespace dovrek
