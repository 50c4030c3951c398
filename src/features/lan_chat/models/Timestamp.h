#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace dovrek {

// A local date-time with microsecond resolution. QDateTime stops at
// milliseconds, so the microseconds below the millisecond are kept beside it.
class Timestamp {
public:
    Timestamp() = default;
    // `microsecond` is the part below the millisecond, 0..999.
    Timestamp(const QDateTime &dateTime, int microsecond);

    static Timestamp now();
    static Timestamp fromMicrosecondsSinceEpoch(qint64 us);

    // ISO 8601 date and time, extended or basic form, with an optional
    // fraction of up to nine digits (digits past the sixth are dropped) and an
    // optional zone designator ("Z", "+hh", "+hh:mm", "+hhmm"). Without a zone
    // the text is a local time; with one it names that moment, kept in local
    // time. Anything else, or an impossible date or time, gives nothing.
    static std::optional<Timestamp> parseIso(QStringView text);

    // "2024-05-01T14:03:22.512", and three more digits when the microseconds
    // below the millisecond are not zero. No zone designator.
    QString toIsoString() const;

    bool isValid() const { return m_dateTime.isValid(); }
    QDateTime dateTime() const { return m_dateTime; } // local, millisecond resolution
    int microsecond() const { return m_microsecond; }
    qint64 toMicrosecondsSinceEpoch() const;

    bool operator==(const Timestamp &other) const {
        return m_dateTime == other.m_dateTime && m_microsecond == other.m_microsecond;
    }

private:
    QDateTime m_dateTime;
    int m_microsecond = 0;
};

} // namespace dovrek
