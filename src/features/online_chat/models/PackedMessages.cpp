/*
 * Stores each message as a fixed Head followed by the UTF-8 of its id and text, back to back in
 * m_bytes, while m_starts holds the offset where each record begins. append() writes at the end,
 * at() decodes one record, and takeNewest() decodes the tail and then cuts it off. The two
 * containers describe each other, so they must be changed together.
 */
#include "PackedMessages.h"

#include <cstring>

namespace dovrek {

namespace {

// What precedes the id and text of each message.
struct Head {
    qint64 msecs;
    quint16 microsecond;
    quint8 utc;
    quint8 mine;
    quint32 idBytes;
    quint32 textBytes;
};

} // namespace

qsizetype PackedMessages::bytes() const {
    return m_bytes.capacity() + m_starts.capacity() * qsizetype(sizeof(qsizetype));
}

void PackedMessages::append(const OnlineMessage &message) {
    const QByteArray id = message.id.toUtf8();
    const QByteArray text = message.text.toUtf8();
    const Head head{message.createdAt.dateTime().toMSecsSinceEpoch(),
                    quint16(message.createdAt.microsecond()),
                    quint8(message.createdAt.isUtc()),
                    quint8(message.isMine),
                    quint32(id.size()),
                    quint32(text.size())};
    m_starts.append(m_bytes.size());
    m_bytes.append(reinterpret_cast<const char *>(&head), sizeof head);
    m_bytes.append(id);
    m_bytes.append(text);
}

OnlineMessage PackedMessages::at(qsizetype index) const {
    const char *record = m_bytes.constData() + m_starts.at(index);
    Head head;
    // Ids and texts have any length, so a record can start at any offset; copying the Head out
    // avoids reading it through a misaligned pointer.
    std::memcpy(&head, record, sizeof head);
    const char *id = record + sizeof head;
    const char *text = id + head.idBytes;
    const QDateTime time =
        QDateTime::fromMSecsSinceEpoch(head.msecs, head.utc ? Qt::UTC : Qt::LocalTime);
    return OnlineMessage{QString::fromUtf8(id, head.idBytes),
                         QString::fromUtf8(text, head.textBytes),
                         OnlineTime(time, head.microsecond), head.mine != 0};
}

QList<OnlineMessage> PackedMessages::takeNewest(qsizetype count) {
    // With 10 held, a count of 3 gives first = 7, 25 gives 0, and a negative count gives 10, which
    // takes nothing.
    const qsizetype first = std::max<qsizetype>(0, size() - std::max<qsizetype>(0, count));
    QList<OnlineMessage> out;
    out.reserve(size() - first);
    for (qsizetype i = first; i < size(); ++i)
        out.append(at(i));
    if (first < size()) {
        m_bytes.truncate(m_starts.at(first));
        m_starts.resize(first);
    }
    // Shrinking can leave the capacity in place, so new containers are assigned to release it.
    if (isEmpty()) {
        m_bytes = QByteArray();
        m_starts = QList<qsizetype>();
    }
    return out;
}

void PackedMessages::squeeze() {
    m_bytes.squeeze();
    m_starts.squeeze();
}

} // namespace dovrek
