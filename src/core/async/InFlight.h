#pragma once

#include <memory>

namespace dovrek {

// The runs of one poll that are under way: a tick that finds one still
// running skips, so that a stalled backend holds one request of each poll
// and a backend that returns gets no burst of queued ones. A run holds its
// Turn for as long as it lasts; the count outlives the owner, so a run that
// ends after its owner is gone is harmless.
class InFlight {
public:
    class Turn {
    public:
        Turn() = default;
        Turn(Turn &&) noexcept = default;
        Turn &operator=(Turn &&) = delete;
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        ~Turn();

    private:
        friend class InFlight;
        explicit Turn(std::shared_ptr<int> count);
        std::shared_ptr<int> m_count;
    };

    bool busy() const { return *m_count > 0; }
    [[nodiscard]] Turn begin() { return Turn(m_count); }

private:
    std::shared_ptr<int> m_count = std::make_shared<int>(0);
};

} // namespace dovrek
