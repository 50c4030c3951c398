#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace dovrek {

// The creation time of an online message, with microseconds. A time the
// backend sent with a zone designator is held in UTC; one made on this
// computer (a message just sent) is held in local time. The two are written
// back differently, and the backend reads the "since" of a poll in that form.
class OnlineTime {
public:
    OnlineTime() = default;
    // `microsecond` is the part below the millisecond, 0..999.
    OnlineTime(const QDateTime &dateTime, int microsecond);

    // Now, in local time.
    static OnlineTime nowLocal();

    // ISO 8601 extended form: a date, optionally "T" (or a blank) and a time
    // of hh:mm, hh:mm:ss or hh:mm:ss with a fraction of up to nine digits
    // (digits past the sixth are dropped), optionally a zone designator ("Z",
    // "+hh", "+hh:mm", "+hhmm"). With a designator the moment is held in UTC,
    // without one in local time. Anything else, or an impossible date or time,
    // gives nothing.
    static std::optional<OnlineTime> parse(QStringView text);

    // "2024-05-01T06:03:22.512Z" for a UTC time, "2024-05-01T14:03:22.512"
    // for a local one; three more digits when the microseconds below the
    // millisecond are not zero.
    QString toIsoString() const;

    bool isValid() const { return m_dateTime.isValid(); }
    bool isUtc() const { return m_dateTime.timeSpec() == Qt::UTC; }
    QDateTime dateTime() const { return m_dateTime; }
    int microsecond() const { return m_microsecond; }

    bool operator==(const OnlineTime &other) const {
        return m_dateTime == other.m_dateTime && m_microsecond == other.m_microsecond &&
               isUtc() == other.isUtc();
    }

private:
    QDateTime m_dateTime;
    int m_microsecond = 0;
};

} // namespace dovrek
