#pragma once

#include "core/config/Error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace dovrek {

// Strict reads of the fields of one record that came from outside (the
// backend, the card service). Every failure is Error(Kind::Validation) in one
// wording, naming the record and the key: `App record: "name" must be a
// string`. An optional field may be missing or null; a field of another type
// is never read as a default.
class RecordReader {
public:
    RecordReader(QJsonObject json, QString record);
    // `body` must be an object: "<record> is not an object" otherwise.
    static RecordReader of(const QJsonValue &body, const QString &record);

    const QJsonObject &json() const { return m_json; }
    bool has(QStringView key) const;

    QString string(QStringView key) const;
    std::optional<QString> optionalString(QStringView key) const;
    // An optional string, "" when missing or null.
    QString stringOrEmpty(QStringView key) const { return optionalString(key).value_or(QString()); }
    std::optional<qint64> optionalInteger(QStringView key) const;
    std::optional<bool> optionalBool(QStringView key) const;
    std::optional<QJsonObject> optionalObject(QStringView key) const;
    QJsonObject object(QStringView key) const;
    // A list of strings; empty when missing or null.
    QStringList stringList(QStringView key) const;

    // "<record>: <what>", for checks beyond a field's type.
    Error invalid(const QString &what) const;

private:
    using TypeTest = bool (*)(const QJsonValue &);
    // The field, which must pass `isType`.
    QJsonValue required(QStringView key, TypeTest isType, const char *expected) const;
    // The field when it is neither missing nor null; then it must pass `isType`.
    std::optional<QJsonValue> present(QStringView key, TypeTest isType, const char *expected) const;
    [[noreturn]] void wrongType(QStringView key, const char *expected) const;

    QJsonObject m_json;
    QString m_record;
};

// Every element of a JSON list read with `read` (given the element's
// object), in order. A body that is not a list, or one element that is no object or is
// malformed, fails the whole list: a partial list would hide entries without
// a word.
template <typename Read>
auto readRecordList(const QJsonValue &body, const QString &record, Read read) {
    using Item = decltype(read(QJsonObject()));
    const auto invalid = [&record](const char *what) {
        return Error(Error::Kind::Validation,
                     QStringLiteral("%1: %2").arg(record, QLatin1String(what)));
    };
    if (!body.isArray())
        throw invalid("the answer is not a list");
    const QJsonArray array = body.toArray();
    QList<Item> out;
    out.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            throw invalid("an element is not an object");
        out.append(read(element.toObject()));
    }
    return out;
}

} // namespace dovrek
