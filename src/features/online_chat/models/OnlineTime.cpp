/*
 * Parses and writes message times to the microsecond. QDateTime stops at milliseconds, so the last
 * three of six fraction digits travel beside it in m_microsecond: parse splits them off and
 * toIsoString joins them again. The time spec records whether the text had a zone, and so whether
 * a Z is written back.
 */
#include "OnlineTime.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace dovrek {

OnlineTime::OnlineTime(const QDateTime &dateTime, int microsecond)
    : m_dateTime(dateTime)
    , m_microsecond(microsecond) {}

OnlineTime OnlineTime::nowLocal() {
    return OnlineTime(QDateTime::currentDateTime(), 0);
}

std::optional<OnlineTime> OnlineTime::parse(QStringView text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?)"
        R"((Z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // A group that took no part in the match gives an empty view, which toInt() reads as 0;
    // missing seconds therefore count as 0.
    const auto number = [&m](int group) {
        return m.capturedView(group).toInt();
    };

    const QDate date(number(1), number(2), number(3));
    // A zone designator needs a time before it.
    const bool hasTime = m.hasCaptured(4);
    if (!date.isValid() || (!hasTime && m.hasCaptured(8)))
        return std::nullopt;

    QString fraction = m.captured(7);
    // Six digits make the number microseconds: "5" becomes 500000, so 500 ms and 0 left over, and
    // "1234567" is cut to 123456, so 123 ms and 456.
    fraction = fraction.leftJustified(6, QLatin1Char('0'), true);
    const int micros = fraction.toInt();
    const QTime time(hasTime ? number(4) : 0, hasTime ? number(5) : 0, number(6), micros / 1000);
    if (!time.isValid())
        return std::nullopt;

    const QStringView zone = m.capturedView(8);
    if (zone.isEmpty()) {
        QDateTime local(date, time, Qt::LocalTime);
        // A local time that the clock skips (spring forward) names no moment.
        if (!local.isValid() || local.time() != time)
            return std::nullopt;
        return OnlineTime(local, micros % 1000);
    }
    int offsetSeconds = 0;
    if (zone != QLatin1String("Z")) {
        const int sign = zone.front() == QLatin1Char('-') ? -1 : 1;
        const int hours = zone.mid(1, 2).toInt();
        const QStringView rest = zone.mid(3);
        const int minutes = rest.isEmpty() ? 0 : rest.right(2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // "-05:30" gives -(5 * 3600 + 30 * 60) = -19800 seconds.
        offsetSeconds = sign * (hours * 3600 + minutes * 60);
    }
    const QDateTime moment(date, time, Qt::OffsetFromUTC, offsetSeconds);
    if (!moment.isValid())
        return std::nullopt;
    return OnlineTime(moment.toUTC(), micros % 1000);
}

QString OnlineTime::toIsoString() const {
    if (!m_dateTime.isValid())
        return {};
    QString out = m_dateTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Padded to three digits because it continues the milliseconds: 7 must follow them as "007".
    if (m_microsecond != 0)
        out += QStringLiteral("%1").arg(m_microsecond, 3, 10, QLatin1Char('0'));
    if (isUtc())
        out += QLatin1Char('Z');
    return out;
}

} // namespace dovrek
