#pragma once

#include "features/lan_chat/models/ChatMessage.h"
#include "features/lan_chat/services/LanLimits.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <functional>
#include <memory>

namespace dovrek {

// Reads one LAN chat connection: its one message's header line, and after a
// file header the file's raw content, which goes straight to a new file in
// the storage directory. It knows nothing of sockets, so the server feeds it
// what arrives and tells it when the peer has closed.
//
// A sender writes one message per connection: the first message completes
// it, and the bytes before that header's 0x0A (lines that are no message
// included) may not pass maxHeaderBytes + 1.
//
// A file is written under a temporary name ("<uuid>.partial") and renamed to
// "<uuid>_<name>" only when complete, so a name that a user may open always
// holds a whole file, and leftovers of an interrupted run are recognisable.
//
// Headers are taken as soon as their 0x0A is in, however the bytes were split,
// so what a connection delivers depends only on the bytes sent.
class ChatReceiver {
public:
    struct Limits {
        QString storageDir;
        qsizetype maxHeaderBytes = ChatMessage::kMaxHeaderBytes;
        qint64 maxFileBytes = 5'368'709'120; // the most any client sends
        // Bytes free on the volume of the given directory; empty: not checked.
        std::function<qint64(const QString &dir)> freeSpace;
        // Bytes a file may not take from the volume: it must leave this much free.
        qint64 minFreeBytes = 0;
        // Space is taken as bytes arrive, never reserved ahead, so a sender
        // that stalls holds nothing. This is what may still be written
        // before the volume is asked again, shared by a server's
        // connections; empty: asked before every write.
        std::shared_ptr<qint64> allowance;
        qint64 recheckBytes = LanLimits::kSpaceRecheckBytes;
    };

    static inline const QString kPartialSuffix = QStringLiteral(".partial");

    enum class Status {
        Open,     // waiting for more bytes
        Complete, // a file arrived whole; nothing more will be read
        Refused,  // the peer broke the rules or the file cannot be stored: drop it
    };

    explicit ChatReceiver(Limits limits);
    ~ChatReceiver();
    ChatReceiver(const ChatReceiver &) = delete;
    ChatReceiver &operator=(const ChatReceiver &) = delete;

    // Takes the next bytes of the connection. The message, once complete, is
    // appended to `delivered`: a text as parsed, a file once all `fileSize`
    // bytes are stored, with `localPath` set.
    Status feed(QByteArrayView data, QList<ChatMessage> &delivered);

    // The peer closed its side. A file still short of its size is deleted.
    void finish();

    Status status() const { return m_status; }
    bool awaitingHeader() const { return m_status == Status::Open && !m_file.isOpen(); }
    bool receivingFile() const { return m_status == Status::Open && m_file.isOpen(); }
    // Why the connection was refused, for tests and diagnostics.
    QString refusal() const { return m_refusal; }
    // Bytes read before the file content: the header line and anything
    // before it.
    qint64 headerBytes() const { return m_headerBytes + (m_file.isOpen() ? 0 : m_buffer.size()); }

private:
    Status takeHeaders(QList<ChatMessage> &delivered);
    Status beginFile(ChatMessage header, QList<ChatMessage> &delivered);
    Status writeContent(QByteArrayView data, QList<ChatMessage> &delivered);
    Status refuse(const QString &why);
    void discardFile();
    bool makeRoom(qint64 bytes);

    Limits m_limits;
    Status m_status = Status::Open;
    QByteArray m_buffer;
    QFile m_file;
    QString m_partialPath; // created and not yet delivered
    QString m_finalPath;   // where the complete file goes
    ChatMessage m_fileMessage;
    qint64 m_remaining = 0;
    qint64 m_headerBytes = 0; // taken out of the buffer before the content
    QString m_refusal;
};

} // namespace dovrek
