#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

namespace dovrek {

// JSON for LAN chat headers. Qt's JSON classes sort object keys and turn 12.0
// and 1e3 into integers; the header needs keys in a fixed order and must tell
// an integer from a number with a fraction or an exponent, so it has its own
// reader and writer.
//
// Values read: null as QVariant::fromValue(nullptr), true/false as bool,
// integers that fit 64 bits as qint64, every other number as double, strings
// as QString, arrays as QVariantList, objects as QVariantMap (a repeated key
// keeps its last value).
class CompactJson {
public:
    using Fields = QList<std::pair<QString, QVariant>>;

    // Strict RFC 8259 text in strict UTF-8; nothing else may follow the value.
    static std::optional<QVariant> parse(QByteArrayView utf8);

    // One object, keys in the given order, no whitespace. Control characters
    // in strings use the short escapes \b \t \n \f \r or \u00XX; quotation mark
    // and backslash are escaped; every other character is written as itself.
    static QByteArray writeObject(const Fields &fields);

    static bool isNull(const QVariant &value);
    static bool isInteger(const QVariant &value);

    static constexpr int kMaxDepth = 64;
};

} // namespace dovrek
