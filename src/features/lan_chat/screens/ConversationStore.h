#pragma once

#include "features/lan_chat/screens/ConversationModel.h"
#include "features/lan_chat/services/LanLimits.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace dovrek {

// Whom a conversation is with: the address the messages come from and the
// name claimed in them. A name alone proves nothing (any host can claim
// it), so two addresses never share a conversation.
struct ConversationKey {
    QString address;
    QString name;

    bool operator==(const ConversationKey &other) const = default;
    // One string for maps that QML reads: the address, a line break, the name.
    QString text() const { return address + QLatin1Char('\n') + name; }
};

size_t qHash(const ConversationKey &key, size_t seed = 0) noexcept;

// The LAN conversations of this run, in memory, with bounds that a flood
// cannot pass: per conversation its entries and characters (the oldest go
// first, counted as dropped so the screen can say so), and conversations in
// all and per address (the least recently active goes first).
class ConversationStore {
public:
    struct Limits {
        int entries = LanLimits::kEntriesPerConversation;
        qsizetype chars = LanLimits::kCharsPerConversation;
        int conversations = LanLimits::kConversations;
        int perAddress = LanLimits::kConversationsPerAddress;
    };
    struct Conversation {
        QList<LanEntry> entries;
        qsizetype chars = 0;
        qint64 dropped = 0; // older entries removed to stay inside the bounds
        quint64 lastActive = 0;
    };
    struct Added {
        int dropped = 0; // entries removed from the front of this conversation
        QList<ConversationKey> evicted;
    };

    ConversationStore();
    explicit ConversationStore(Limits limits);

    // Appends the entry to its conversation. A conversation that is new may
    // push out another one, but never `keep` (the one on show).
    Added add(const ConversationKey &key, const LanEntry &entry,
              const std::optional<ConversationKey> &keep = std::nullopt);
    const Conversation *find(const ConversationKey &key) const;
    // The entry with this id, to update a send's progress; nullptr when gone.
    LanEntry *entry(const ConversationKey &key, const QString &id);
    void removeEntry(const ConversationKey &key, const QString &id);
    int size() const { return int(m_conversations.size()); }

    // Characters an entry counts for: every text it holds.
    static qsizetype weight(const LanEntry &entry);

private:
    void evictOldest(const std::optional<QString> &address,
                     const std::optional<ConversationKey> &keep, QList<ConversationKey> &evicted);

    Limits m_limits;
    QHash<ConversationKey, Conversation> m_conversations;
    quint64 m_clock = 0; // orders activity
};

} // namespace dovrek
