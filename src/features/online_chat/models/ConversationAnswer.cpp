#include "ConversationAnswer.h"

#include "core/api/ApiTypes.h"
#include "core/api/RecordReader.h"

#include <QSet>

namespace dovrek {

ConversationAnswer ConversationAnswer::read(QByteArray body, const QString &myId,
                                            qsizetype newestCount) {
    ConversationAnswer out;
    try {
        const QJsonValue json = decodeBody(body);
        body = QByteArray();
        QSet<QString> ids;
        // The list's rules and wording are the record reader's; each message
        // is packed as it is read.
        readRecordList(json, QStringLiteral("Message list"), [&](const QJsonObject &record) {
            const OnlineMessage message = OnlineMessage::fromJson(record, myId);
            // Messages written here have no id; the backend's each come once.
            const qsizetype before = ids.size();
            if (!message.id.isEmpty())
                ids.insert(message.id);
            if (message.id.isEmpty() || ids.size() != before)
                out.older.append(message);
            return true;
        });
    } catch (const Error &e) {
        return ConversationAnswer{{}, {}, e};
    }
    out.newest = out.older.takeNewest(newestCount);
    out.older.squeeze();
    return out;
}

} // namespace dovrek
