#pragma once

#include "features/lan_chat/models/CompactJson.h"
#include "features/lan_chat/models/Timestamp.h"

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

namespace dovrek {

enum class MessageType { Text, File };

// Wire name of a message type: "text" or "file".
QString messageTypeName(MessageType type);

// The one record of the LAN chat, for text and for file messages. A file's
// content is not part of it; it follows the header on the same connection.
struct ChatMessage {
    // Receivers drop a connection whose header line grows past this without
    // its 0x0A, so senders refuse longer headers instead of losing them.
    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

    QString id;
    QString sender;
    MessageType type = MessageType::Text;
    std::optional<QString> text;
    std::optional<QString> fileName;
    std::optional<QString> localPath; // receiver only; never on the wire
    std::optional<qint64> fileSize;
    Timestamp timestamp;
    bool isMine = false;               // never on the wire
    std::optional<QDateTime> deleteAt; // receiver only; never on the wire
    // Receiver only, never on the wire: the network address the message came
    // from. The sender's name is whatever the peer claims; this is not.
    std::optional<QString> senderAddress;

    // The seven wire keys in their fixed order; absent values are null.
    CompactJson::Fields toJson() const;
    // Throws Error (Validation) when a required field is missing or mistyped,
    // the timestamp does not parse, or an optional field has the wrong type.
    static ChatMessage fromJson(const QVariantMap &map);
    // The header bytes, without the terminating 0x0A.
    QByteArray toBytes() const;
    // The header parsed from the bytes before its 0x0A, or nothing when they
    // are not strict UTF-8 JSON describing a message. Never throws.
    static std::optional<ChatMessage> tryFromBytes(QByteArrayView bytes) noexcept;

    bool operator==(const ChatMessage &other) const = default;
};

} // namespace dovrek

Q_DECLARE_METATYPE(dovrek::ChatMessage)
