#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>
#include <string>

namespace dovrek::devserver {

// A request body that must be one JSON object, read with strict type checks.
// Every failure throws ApiError 400 naming the field and what was expected.
class JsonBody {
public:
    // An empty body counts as {} when `emptyAllowed`; anything that is not a
    // JSON object fails.
    static JsonBody parse(const std::string &body, bool emptyAllowed = false);
    explicit JsonBody(QJsonObject object)
        : m_object(std::move(object)) {}

    bool has(const QString &key) const;
    QString requiredString(const QString &key, qsizetype maxLength = 10'000) const;
    // Absent or null gives nullopt.
    std::optional<QString> optionalString(const QString &key, qsizetype maxLength = 10'000) const;
    qint64 requiredInteger(const QString &key, qint64 min, qint64 max) const;
    std::optional<qint64> optionalInteger(const QString &key, qint64 min, qint64 max) const;
    std::optional<bool> optionalBool(const QString &key) const;
    const QJsonObject &object() const { return m_object; }

private:
    QJsonObject m_object;
};

} // namespace dovrek::devserver
