// Header parsing: any bytes give a message or nothing, never a crash, and a
// parsed message written back out reads the same again.
#include "features/lan_chat/models/ChatMessage.h"

#include <cstdint>
#include <cstdlib>

using namespace dovrek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::optional<ChatMessage> m = ChatMessage::tryFromBytes(
        QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!m)
        return 0;
    if (m->isMine || m->localPath || m->deleteAt)
        std::abort();
    // The first write may normalise (a lone surrogate becomes U+FFFD); from
    // there on, writing and reading must be a fixed point.
    const QByteArray once = m->toBytes();
    if (once.contains('\n'))
        std::abort();
    const std::optional<ChatMessage> again = ChatMessage::tryFromBytes(once);
    if (!again)
        std::abort();
    const std::optional<ChatMessage> third = ChatMessage::tryFromBytes(again->toBytes());
    if (!third || again->toBytes() != once || !(*third == *again))
        std::abort();
    return 0;
}
