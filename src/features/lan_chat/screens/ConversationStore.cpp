/*
 * Groups messages by address and name and trims them as they arrive. Growth goes through add,
 * which makes room for a new conversation, appends, then drops old entries, and reports what went
 * so the caller can bring its own copies into line. Each conversation has a running character
 * total that must change together with its entry list. Pointers from find and entry lead into the
 * hash, so use them before the store changes again.
 */
#include "ConversationStore.h"

namespace dovrek {

size_t qHash(const ConversationKey &key, size_t seed) noexcept {
    return qHashMulti(seed, key.address, key.name);
}

ConversationStore::ConversationStore()
    : ConversationStore(Limits{}) {}

ConversationStore::ConversationStore(Limits limits)
    : m_limits(limits) {}

// Lengths are in UTF-16 units. An entry must weigh the same when it leaves as when it came, or the
// total drifts; sentBytes is not counted, so progress updates are harmless.
qsizetype ConversationStore::weight(const LanEntry &entry) {
    const ChatMessage &m = entry.message;
    return m.id.size() + m.sender.size() + m.text.value_or(QString()).size() +
           m.fileName.value_or(QString()).size() + m.localPath.value_or(QString()).size() +
           m.senderAddress.value_or(QString()).size();
}

ConversationStore::Added ConversationStore::add(const ConversationKey &key, const LanEntry &entry,
                                                const std::optional<ConversationKey> &keep) {
    Added added;
    if (!m_conversations.contains(key)) {
        int fromAddress = 0;
        for (auto it = m_conversations.cbegin(); it != m_conversations.cend(); ++it)
            fromAddress += it.key().address == key.address ? 1 : 0;
        // The address limit goes first, since its eviction also frees a place in the total. With
        // limits of 2 per address and 3 in all, one eviction can satisfy both.
        if (fromAddress >= m_limits.perAddress)
            evictOldest(key.address, keep, added.evicted);
        if (m_conversations.size() >= m_limits.conversations)
            evictOldest(std::nullopt, keep, added.evicted);
    }
    // Created only after the evictions: with lastActive still 0 it would be the first to go.
    Conversation &c = m_conversations[key];
    c.entries.append(entry);
    c.chars += weight(entry);
    c.lastActive = ++m_clock;
    // The newest entry always stays, whatever its size.
    while (c.entries.size() > 1 &&
           (c.entries.size() > m_limits.entries || c.chars > m_limits.chars)) {
        // With a limit of 10 characters, entries of 4, 4 and 5 total 13; taking the first leaves 9
        // and the loop ends.
        c.chars -= weight(c.entries.takeFirst());
        ++c.dropped;
        ++added.dropped;
    }
    return added;
}

void ConversationStore::evictOldest(const std::optional<QString> &address,
                                    const std::optional<ConversationKey> &keep,
                                    QList<ConversationKey> &evicted) {
    auto oldest = m_conversations.end();
    for (auto it = m_conversations.begin(); it != m_conversations.end(); ++it) {
        if ((address && it.key().address != *address) || (keep && it.key() == *keep))
            continue;
        // end() means no candidate yet and must be tested before it is dereferenced.
        if (oldest == m_conversations.end() || it->lastActive < oldest->lastActive)
            oldest = it;
    }
    if (oldest == m_conversations.end())
        return;
    // The key is copied out first, because erasing invalidates the iterator.
    evicted.append(oldest.key());
    m_conversations.erase(oldest);
}

const ConversationStore::Conversation *ConversationStore::find(const ConversationKey &key) const {
    const auto it = m_conversations.constFind(key);
    return it == m_conversations.cend() ? nullptr : &*it;
}

LanEntry *ConversationStore::entry(const ConversationKey &key, const QString &id) {
    const auto it = m_conversations.find(key);
    if (it == m_conversations.end())
        return nullptr;
    for (LanEntry &e : it->entries) {
        if (e.message.id == id)
            return &e;
    }
    return nullptr;
}

void ConversationStore::removeEntry(const ConversationKey &key, const QString &id) {
    const auto it = m_conversations.find(key);
    if (it == m_conversations.end())
        return;
    // The conversation itself stays, even when its last entry goes.
    for (qsizetype i = 0; i < it->entries.size(); ++i) {
        if (it->entries.at(i).message.id == id) {
            it->chars -= weight(it->entries.takeAt(i));
            return;
        }
    }
}

} // namespace dovrek
