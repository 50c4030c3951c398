#include "InstallerTurn.h"

#include "core/api/CancelToken.h"
#include "core/config/Error.h"

#include <QCoroTimer>

#include <chrono>
#include <deque>

namespace dovrek {

namespace {

// How often a waiter looks whether its turn has come: installers run for
// seconds, so a tenth of a second is not noticed.
constexpr auto kPoll = std::chrono::milliseconds(100);

struct Line {
    bool held = false;
    quint64 nextTicket = 0;
    std::deque<quint64> waiting; // tickets in the order they were drawn
};

Line &line() {
    static Line instance;
    return instance;
}

// A place in line, given up when the waiting coroutine ends in any way
// (served, cancelled, or destroyed with its owner).
class Ticket {
public:
    Ticket()
        : m_number(line().nextTicket++) {
        line().waiting.push_back(m_number);
    }
    ~Ticket() { std::erase(line().waiting, m_number); }
    Ticket(const Ticket &) = delete;
    Ticket &operator=(const Ticket &) = delete;

    bool served() const { return !line().held && line().waiting.front() == m_number; }

private:
    quint64 m_number;
};

} // namespace

QCoro::Task<> InstallerTurn::take(std::shared_ptr<CancelToken> cancel) {
    const Ticket ticket;
    while (!ticket.served()) {
        if (cancel && cancel->isCancelled())
            throw Error(Error::Kind::Cancelled, QStringLiteral("Install cancelled"));
        co_await QCoro::sleepFor(kPoll);
    }
    line().held = true;
    m_held = true;
}

bool InstallerTurn::busy() {
    return line().held;
}

InstallerTurn::~InstallerTurn() {
    if (m_held)
        line().held = false;
}

} // namespace dovrek
