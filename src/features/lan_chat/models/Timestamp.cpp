#include "Timestamp.h"

#include <QRegularExpression>

#include <chrono>

namespace dovrek {

namespace {

qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// A wall-clock time that does not exist locally (skipped by a daylight-saving
// change) is read with the offset in force just before the change, which moves
// it forward by the size of the gap instead of losing the message.
QDateTime localDateTime(const QDate &date, const QTime &time) {
    QDateTime local(date, time, Qt::LocalTime);
    if (local.isValid())
        return local;
    const int offset = QDateTime(date.addDays(-1), time, Qt::LocalTime).offsetFromUtc();
    return QDateTime(date, time, Qt::UTC).addSecs(-offset).toLocalTime();
}

} // namespace

Timestamp::Timestamp(const QDateTime &dateTime, int microsecond)
    : m_dateTime(dateTime.toLocalTime())
    , m_microsecond(microsecond) {}

Timestamp Timestamp::now() {
    using namespace std::chrono;
    const qint64 us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return fromMicrosecondsSinceEpoch(us);
}

Timestamp Timestamp::fromMicrosecondsSinceEpoch(qint64 us) {
    const qint64 ms = floorDiv(us, 1000);
    return Timestamp(QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime), int(us - ms * 1000));
}

qint64 Timestamp::toMicrosecondsSinceEpoch() const {
    return m_dateTime.toMSecsSinceEpoch() * 1000 + m_microsecond;
}

std::optional<Timestamp> Timestamp::parseIso(QStringView text) {
    static const QRegularExpression re(
        QStringLiteral("^([0-9]{4})-?([0-9]{2})-?([0-9]{2})[Tt ]([0-9]{2})"
                       "(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?"
                       "(?: ?([zZ])| ?([-+])([0-9]{2})(?::?([0-9]{2}))?)?$"));
    const QRegularExpressionMatch m = re.match(text.toString());
    if (!m.hasMatch())
        return std::nullopt;
    auto number = [&m](int group) {
        return m.capturedView(group).toInt();
    };

    const QDate date(number(1), number(2), number(3));
    const int hour = number(4);
    const int minute = number(5);
    const int second = number(6);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    // Up to six fraction digits: milliseconds, then microseconds.
    const QString fraction = (m.captured(7) + QStringLiteral("000000")).left(6);
    const int millisecond = fraction.left(3).toInt();
    const int microsecond = fraction.mid(3).toInt();
    const QTime time(hour, minute, second, millisecond);

    QDateTime dateTime;
    if (m.hasCaptured(8)) {
        dateTime = QDateTime(date, time, Qt::UTC).toLocalTime();
    } else if (m.hasCaptured(9)) {
        const int offsetHours = number(10);
        const int offsetMinutes = number(11);
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        int offset = offsetHours * 3600 + offsetMinutes * 60;
        if (m.capturedView(9) == QLatin1String("-"))
            offset = -offset;
        dateTime = QDateTime(date, time, Qt::UTC).addSecs(-offset).toLocalTime();
    } else {
        dateTime = localDateTime(date, time);
    }
    // A zone can move the moment past year 9999 or before year 1 in local
    // time, where it could not be written back in four digits.
    if (!dateTime.isValid() || dateTime.date().year() < 1 || dateTime.date().year() > 9999)
        return std::nullopt;
    return Timestamp(dateTime, microsecond);
}

QString Timestamp::toIsoString() const {
    const QDate d = m_dateTime.date();
    const QTime t = m_dateTime.time();
    QString out = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", d.year(), d.month(),
                                    d.day(), t.hour(), t.minute(), t.second(), t.msec());
    if (m_microsecond != 0)
        out += QString::asprintf("%03d", m_microsecond);
    return out;
}

} // namespace dovrek
