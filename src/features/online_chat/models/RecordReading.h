#pragma once

#include "core/config/Error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace dovrek::onlinerecord {

// Strict field reads for the online chat's records: each throws
// Error(Kind::Validation) naming the record and the key.
QString requiredString(const QJsonObject &json, QLatin1String key, const char *record);
// A string, or "" for null or a missing key; any other type throws.
QString optionalString(const QJsonObject &json, QLatin1String key, const char *record);
Error invalid(const char *record, const QString &what);

// Every element of a JSON array read with `read`, in order. A body that is
// not an array, or one element that is no object or is malformed, fails the
// whole list: a partial list would hide friends or messages without a word.
template <typename Read> auto readList(const QJsonValue &body, const char *record, Read read) {
    using Item = decltype(read(QJsonObject()));
    if (!body.isArray())
        throw invalid(record, QStringLiteral("the answer is not a list"));
    const QJsonArray array = body.toArray();
    QList<Item> out;
    out.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            throw invalid(record, QStringLiteral("an element is not an object"));
        out.append(read(element.toObject()));
    }
    return out;
}

} // namespace dovrek::onlinerecord
