// The server's handling of one connection: arbitrary bytes in arbitrary
// splits. Whatever the split, the receiver must deliver the same messages and
// store the same file bytes as when everything arrives in one read, and it
// must leave no file behind that it did not deliver.
//
// Input: 8 bytes that seed the split sizes, one byte of flags, then the bytes
// of the connection.
#include "features/lan_chat/services/ChatReceiver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace dovrek;

namespace {

struct Result {
    QList<ChatMessage> messages;
    QList<QByteArray> files;
    ChatReceiver::Status status = ChatReceiver::Status::Open;
};

const QString &storageDir() {
    static QTemporaryDir root;
    static const QString dir = root.filePath(QStringLiteral("chat_files"));
    return dir;
}

void check(bool ok) {
    if (!ok)
        std::abort();
}

Result run(QByteArrayView stream, uint64_t seed, bool close) {
    ChatReceiver::Limits limits;
    limits.storageDir = storageDir();
    limits.maxHeaderBytes = 512; // small, so that the cap is reached often
    limits.maxFileBytes = 4096;
    limits.freeSpace = [](const QString &) {
        return qint64(2048);
    };

    Result r;
    {
        ChatReceiver receiver(limits);
        qsizetype at = 0;
        while (at < stream.size() && r.status == ChatReceiver::Status::Open) {
            qsizetype piece = stream.size() - at;
            if (seed != 0) {
                seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                piece = std::min<qsizetype>(piece, 1 + qsizetype((seed >> 33) % 64));
            }
            r.status = receiver.feed(stream.sliced(at, piece), r.messages);
            at += piece;
        }
        if (close)
            receiver.finish();
    }
    for (ChatMessage &m : r.messages) {
        if (m.type == MessageType::File) {
            check(m.localPath.has_value());
            QFile f(*m.localPath);
            check(f.open(QIODevice::ReadOnly));
            const QByteArray content = f.readAll();
            check(content.size() == m.fileSize.value_or(0));
            r.files << content;
            f.close();
            check(QFile::remove(*m.localPath));
            m.localPath.reset();
        }
        check(!m.isMine);
    }
    // Nothing undelivered stays in the storage directory.
    check(QDir(storageDir()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 9)
        return 0;
    uint64_t seed;
    std::memcpy(&seed, data, 8);
    const bool close = data[8] & 1;
    const QByteArrayView stream(reinterpret_cast<const char *>(data + 9), qsizetype(size - 9));

    const Result whole = run(stream, 0, close);
    const Result split = run(stream, seed | 1, close);
    check(whole.status == split.status);
    check(whole.messages.size() == split.messages.size());
    for (qsizetype i = 0; i < whole.messages.size(); ++i)
        check(whole.messages[i] == split.messages[i]);
    check(whole.files == split.files);
    return 0;
}
