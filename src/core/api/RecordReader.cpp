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

} // namespace

RecordReader::RecordReader(QJsonObject json, QString record)
    : m_json(std::move(json))
    , m_record(std::move(record)) {}

RecordReader RecordReader::of(const QJsonValue &body, const QString &record) {
    if (!body.isObject())
        throw Error(Error::Kind::Validation, QStringLiteral("%1 is not an object").arg(record));
    return RecordReader(body.toObject(), record);
}

bool RecordReader::has(QStringView key) const {
    return m_json.contains(key);
}

Error RecordReader::invalid(const QString &what) const {
    return Error(Error::Kind::Validation, QStringLiteral("%1: %2").arg(m_record, what));
}

void RecordReader::wrongType(QStringView key, const char *expected) const {
    throw invalid(QStringLiteral("\"%1\" must be %2").arg(key.toString(), QLatin1String(expected)));
}

QString RecordReader::string(QStringView key) const {
    const QJsonValue v = m_json.value(key);
    if (!v.isString())
        wrongType(key, "a string");
    return v.toString();
}

std::optional<QString> RecordReader::optionalString(QStringView key) const {
    const QJsonValue v = m_json.value(key);
    if (isMissing(v))
        return std::nullopt;
    if (!v.isString())
        wrongType(key, "a string or null");
    return v.toString();
}

std::optional<qint64> RecordReader::optionalInteger(QStringView key) const {
    const QJsonValue v = m_json.value(key);
    if (isMissing(v))
        return std::nullopt;
    if (!isInteger(v))
        wrongType(key, "an integer or null");
    return v.toInteger();
}

std::optional<bool> RecordReader::optionalBool(QStringView key) const {
    const QJsonValue v = m_json.value(key);
    if (isMissing(v))
        return std::nullopt;
    if (!v.isBool())
        wrongType(key, "a boolean or null");
    return v.toBool();
}

std::optional<QJsonObject> RecordReader::optionalObject(QStringView key) const {
    const QJsonValue v = m_json.value(key);
    if (isMissing(v))
        return std::nullopt;
    if (!v.isObject())
        wrongType(key, "an object or null");
    return v.toObject();
}

QJsonObject RecordReader::object(QStringView key) const {
    const QJsonValue v = m_json.value(key);
    if (!v.isObject())
        wrongType(key, "an object");
    return v.toObject();
}

QStringList RecordReader::stringList(QStringView key) const {
    const QJsonValue v = m_json.value(key);
    if (isMissing(v))
        return {};
    if (!v.isArray())
        wrongType(key, "a list of strings or null");
    QStringList list;
    for (const QJsonValue &element : v.toArray()) {
        if (!element.isString())
            wrongType(key, "a list of strings or null");
        list.append(element.toString());
    }
    return list;
}

} // namespace dovrek
