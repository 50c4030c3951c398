#pragma once

#include "features/downloads/TurnLine.h"

#include <QCoroTask>

#include <memory>

namespace dovrek {

class CancelToken;

// One installer or uninstaller at a time in the whole client: Windows
// Installer refuses a second one while another runs (error 1618), and two
// installers would fight over shared files. Callers take their turn in the
// order they asked:
//
//     InstallerTurn turn;
//     co_await turn.take(cancel); // given back when `turn` goes
class InstallerTurn {
public:
    InstallerTurn();

    // Completes when this object holds the turn. Throws
    // Error(Kind::Cancelled) when `cancel` fires while waiting (the place in
    // line is given up).
    QCoro::Task<> take(std::shared_ptr<CancelToken> cancel = {});
    // True while anyone holds the turn.
    static bool busy();

private:
    TurnLine::Turn m_turn;
};

} // namespace dovrek
