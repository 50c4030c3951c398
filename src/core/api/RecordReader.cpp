/*
 * Turns one JSON object into typed values and throws a Validation error at the first field read
 * that does not fit. The typed readers go through required() for a field that must be there or
 * present() for one that may be absent, handing over a type test and the wording for the message.
 * The test runs before Qt's own conversion, which would otherwise quietly give 0, false or an
 * empty value for a wrong type.
 */
#include "RecordReader.h"

#include <QVariant>

namespace dovrek {

namespace {

bool isMissing(const QJsonValue &v) {
    return v.isUndefined() || v.isNull();
}

bool isInteger(const QJsonValue &v) {
    // The JSON reader keeps numbers without a fraction as integers.
    return v.isDouble() && v.toVariant().typeId() == QMetaType::LongLong;
}

bool isString(const QJsonValue &v) {
    return v.isString();
}

bool isBool(const QJsonValue &v) {
    return v.isBool();
}

bool isObject(const QJsonValue &v) {
    return v.isObject();
}

bool isArray(const QJsonValue &v) {
    return v.isArray();
}

} // namespace

RecordReader::RecordReader(QJsonObject json, QString record)
    : m_json(std::move(json))
    , m_record(std::move(record)) {}

// The check has to come before toObject(), which gives an empty object for any other type; the
// optional fields would then all read as absent.
RecordReader RecordReader::of(const QJsonValue &body, const QString &record) {
    if (!body.isObject())
        throw Error(Error::Kind::Validation, QStringLiteral("%1 is not an object").arg(record));
    return RecordReader(body.toObject(), record);
}

// True for a key whose value is null as well, which the optional readers cannot tell from a
// missing one.
bool RecordReader::has(QStringView key) const {
    return m_json.contains(key);
}

Error RecordReader::invalid(const QString &what) const {
    return Error(Error::Kind::Validation, QStringLiteral("%1: %2").arg(m_record, what));
}

void RecordReader::wrongType(QStringView key, const char *expected) const {
    throw invalid(QStringLiteral("\"%1\" must be %2").arg(key.toString(), QLatin1String(expected)));
}

// A missing key reads as undefined, which fails the type tests, so absence and a wrong type give
// the same message.
QJsonValue RecordReader::required(QStringView key, TypeTest isType, const char *expected) const {
    const QJsonValue v = m_json.value(key);
    if (!isType(v))
        wrongType(key, expected);
    return v;
}

std::optional<QJsonValue> RecordReader::present(QStringView key, TypeTest isType,
                                                const char *expected) const {
    const QJsonValue v = m_json.value(key);
    if (isMissing(v))
        return std::nullopt;
    if (!isType(v))
        wrongType(key, expected);
    return v;
}

QString RecordReader::string(QStringView key) const {
    return required(key, isString, "a string").toString();
}

std::optional<QString> RecordReader::optionalString(QStringView key) const {
    const auto v = present(key, isString, "a string or null");
    return v ? std::optional(v->toString()) : std::nullopt;
}

std::optional<qint64> RecordReader::optionalInteger(QStringView key) const {
    const auto v = present(key, isInteger, "an integer or null");
    return v ? std::optional(v->toInteger()) : std::nullopt;
}

std::optional<bool> RecordReader::optionalBool(QStringView key) const {
    const auto v = present(key, isBool, "a boolean or null");
    return v ? std::optional(v->toBool()) : std::nullopt;
}

std::optional<QJsonObject> RecordReader::optionalObject(QStringView key) const {
    const auto v = present(key, isObject, "an object or null");
    return v ? std::optional(v->toObject()) : std::nullopt;
}

QJsonObject RecordReader::object(QStringView key) const {
    return required(key, isObject, "an object").toObject();
}

// An absent list becomes a null value, whose toArray() is empty, so the loop does not run. One
// element of another type, null included, fails the whole field.
QStringList RecordReader::stringList(QStringView key) const {
    const auto v = present(key, isArray, "a list of strings or null");
    QStringList list;
    for (const QJsonValue &element : v.value_or(QJsonValue()).toArray()) {
        if (!element.isString())
            wrongType(key, "a list of strings or null");
        list.append(element.toString());
    }
    return list;
}

} // namespace dovrek
