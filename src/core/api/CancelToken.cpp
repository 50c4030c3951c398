/*
 * Latches a stop request and signals it once.
 */
#include "CancelToken.h"

namespace dovrek {

CancelToken::CancelToken(QObject *parent)
    : QObject(parent) {}

void CancelToken::cancel() {
    if (m_cancelled.exchange(true))
        return;
    emit cancelled();
}

void CancelToken::pause() {
    // Set first, so slots on cancelled() already see it.
    m_keep = true;
    cancel();
}

} // namespace dovrek
