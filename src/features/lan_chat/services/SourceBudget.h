#pragma once

#include "features/lan_chat/services/LanLimits.h"

#include "core/config/Config.h"

#include <QHash>
#include <QString>

#include <functional>

namespace dovrek {

// What each source address may send per window: messages and header bytes.
// A window starts with an address's first message and lasts the window's
// length; what comes over either budget in it is turned away.
class SourceBudget {
public:
    struct Limits {
        int messages = LanLimits::kMessagesPerWindow;
        qint64 bytes = LanLimits::kHeaderBytesPerWindow;
        Millis window{60'000};
        int sources = LanLimits::kSourcesTracked;
    };
    // Milliseconds on a steady clock; empty: the system's steady clock.
    using Clock = std::function<qint64()>;

    explicit SourceBudget(Limits limits, Clock clock = {});

    // True while the address is inside both budgets (a new address: while
    // there is room to count it).
    bool admits(const QString &address);
    // Counts what the address sent; false when that went over a budget, in
    // which case it must be dropped.
    bool charge(const QString &address, int messages, qint64 bytes);

    int tracked() const { return int(m_sources.size()); }

private:
    struct Use {
        qint64 start = 0;
        int messages = 0;
        qint64 bytes = 0;
    };
    // The address's current window, or nullptr when it has none and there is
    // no room for one.
    Use *current(const QString &address, qint64 now);

    Limits m_limits;
    Clock m_clock;
    QHash<QString, Use> m_sources;
};

} // namespace dovrek
