#pragma once

#include <QJsonObject>
#include <QString>

namespace dovrek::test {

// The records of the backend contract, checked the way the client reads them
// and a little stricter: the server always sends every field, with its type.
// Each check yields an empty string when the record is right, otherwise what
// is wrong with it.
namespace contract {

QString app(const QJsonObject &o);
QString signInUser(const QJsonObject &o);
QString onlineUser(const QJsonObject &o);
QString friendRequest(const QJsonObject &o);
QString message(const QJsonObject &o);
QString license(const QJsonObject &o);
QString review(const QJsonObject &o);

// An ISO 8601 time in UTC with milliseconds and "Z".
bool isUtcTime(const QJsonValue &v);

} // namespace contract

} // namespace dovrek::test
