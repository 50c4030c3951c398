#include "CancelToken.h"

namespace dovrek {

CancelToken::CancelToken(QObject *parent)
    : QObject(parent) {}

void CancelToken::cancel() {
    if (m_cancelled)
        return;
    m_cancelled = true;
    emit cancelled();
}

} // namespace dovrek
