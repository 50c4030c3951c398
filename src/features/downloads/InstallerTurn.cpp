/*
 * Gives each InstallerTurn a place in one shared TurnLine of constant capacity 1, so separate
 * objects wait for one another.
 */
#include "InstallerTurn.h"

namespace dovrek {

namespace {

TurnLine &line() {
    static TurnLine instance([] { return 1; });
    return instance;
}

} // namespace

InstallerTurn::InstallerTurn()
    : m_turn(line()) {}

QCoro::Task<> InstallerTurn::take(std::shared_ptr<CancelToken> cancel) {
    co_await m_turn.take(std::move(cancel));
}

bool InstallerTurn::busy() {
    return line().busy();
}

} // namespace dovrek
