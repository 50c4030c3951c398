#pragma once

#include <QDateTime>
#include <chrono>

namespace dovrek::devserver {

// Milliseconds since the epoch, the one time unit of the server's state.
inline qint64 nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// ISO 8601 in UTC with milliseconds and a "Z", as every time in the answers.
inline QString isoUtc(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

} // namespace dovrek::devserver
