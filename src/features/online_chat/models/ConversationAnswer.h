#pragma once

#include "OnlineMessage.h"
#include "PackedMessages.h"
#include "core/config/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace dovrek {

// The whole answer of GET /messages/{userId}, read strictly (one malformed
// element fails it) and each id once: the newest messages ready for the
// view, the rest packed. Made on a worker thread, so a failure travels in
// `error` rather than as an exception; the answer's bytes and its JSON are
// gone once it is made.
struct ConversationAnswer {
    QList<OnlineMessage> newest;
    PackedMessages older;
    std::optional<Error> error; // Kind::Validation; nothing else is set then

    // `newestCount` is how many go to `newest`.
    static ConversationAnswer read(QByteArray body, const QString &myId, qsizetype newestCount);
};

} // namespace dovrek
