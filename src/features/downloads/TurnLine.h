#pragma once

#include <QCoroTask>

#include <deque>
#include <functional>
#include <memory>

namespace dovrek {

class CancelToken;

// A line of callers served in the order they asked, at most `capacity` at a
// time. A place is held through a Turn, given back when the Turn goes:
//
//     TurnLine::Turn turn(line);
//     co_await turn.take(cancel);
class TurnLine {
public:
    // `capacity` is read at every look, so a changed setting applies to the
    // next caller served; below 1 counts as 1.
    explicit TurnLine(std::function<int()> capacity);
    TurnLine(const TurnLine &) = delete;
    TurnLine &operator=(const TurnLine &) = delete;

    class Turn {
    public:
        explicit Turn(TurnLine &line)
            : m_line(line) {}
        ~Turn();
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;

        // Completes when this turn holds a place. Throws
        // Error(Kind::Cancelled) when `cancel` fires while waiting (the place
        // in line is given up).
        QCoro::Task<> take(std::shared_ptr<CancelToken> cancel = {});
        bool held() const { return m_held; }
        // Gives the place back before the Turn goes.
        void give();

    private:
        TurnLine &m_line;
        bool m_held = false;
    };

    // True while anyone holds a place.
    bool busy() const { return m_held > 0; }
    // True when a caller asking now would wait.
    bool full() const { return m_held >= capacity() || !m_waiting.empty(); }

private:
    int capacity() const;

    std::function<int()> m_capacity;
    int m_held = 0;
    quint64 m_nextTicket = 0;
    std::deque<quint64> m_waiting; // tickets in the order they were drawn
};

} // namespace dovrek
