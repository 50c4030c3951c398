#include "TurnLine.h"

#include "core/api/CancelToken.h"
#include "core/config/Error.h"

#include <QCoroTimer>

#include <algorithm>
#include <chrono>

namespace dovrek {

namespace {

// How often a waiter looks whether its turn has come: installers and
// downloads run for seconds, so a tenth of a second is not noticed.
constexpr auto kPoll = std::chrono::milliseconds(100);

} // namespace

TurnLine::TurnLine(std::function<int()> capacity)
    : m_capacity(std::move(capacity)) {}

int TurnLine::capacity() const {
    return std::max(1, m_capacity ? m_capacity() : 1);
}

QCoro::Task<> TurnLine::Turn::take(std::shared_ptr<CancelToken> cancel) {
    // A place in line, given up however the wait ends (served, cancelled,
    // or destroyed with its owner).
    struct Place {
        TurnLine &line;
        quint64 ticket;
        ~Place() { std::erase(line.m_waiting, ticket); }
    };
    const Place place{m_line, m_line.m_nextTicket++};
    m_line.m_waiting.push_back(place.ticket);
    while (m_line.m_held >= m_line.capacity() || m_line.m_waiting.front() != place.ticket) {
        if (cancel && cancel->isCancelled())
            throw Error(Error::Kind::Cancelled, QStringLiteral("Install cancelled"));
        co_await QCoro::sleepFor(kPoll);
    }
    ++m_line.m_held;
    m_held = true;
}

void TurnLine::Turn::give() {
    if (!m_held)
        return;
    m_held = false;
    --m_line.m_held;
}

TurnLine::Turn::~Turn() {
    give();
}

} // namespace dovrek
