#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <compare>

namespace dovrek {

// A version reduced to (major, minor, patch). The client compares installed
// applications and itself against the store only through these triples.
struct VersionTriple {
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;

    // Keeps only digits and points, splits at the points and reads the first
    // three pieces; a missing, empty or oversized piece counts as 0.
    static VersionTriple parse(QStringView version);
    // True when `candidate` is a later version than `current`.
    static bool isNewer(QStringView candidate, QStringView current);

    QString toString() const;
    auto operator<=>(const VersionTriple &) const = default;
};

} // namespace dovrek
