/*
 * Builds multipart fields and converts between JSON values and body bytes; decodeBody never
 * reports a parse error, since what isn't JSON comes back as text.
 */
#include "ApiTypes.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace dovrek {

MultipartPart MultipartPart::text(const QString &name, const QString &value) {
    MultipartPart p;
    p.name = name;
    p.value = value;
    return p;
}

MultipartPart MultipartPart::file(const QString &name, const QString &filePath,
                                  const QString &fileName, const QString &contentType) {
    MultipartPart p;
    p.name = name;
    p.filePath = filePath;
    p.fileName = fileName.isEmpty() ? QFileInfo(filePath).fileName() : fileName;
    p.contentType = contentType;
    return p;
}

QJsonValue decodeBody(const QByteArray &bytes) {
    if (bytes.trimmed().isEmpty())
        return QJsonValue();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError)
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    // A bare JSON scalar ("true", "42", "\"text\"") is valid JSON too.
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + bytes + ']', &error);
    // Text such as "1,2" parses inside the brackets as two elements; the size check sends it on to
    // the text fallback instead of returning just 1.
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().first();
    return QString::fromUtf8(bytes);
}

QByteArray encodeBody(const QJsonValue &value) {
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // Gives an empty body rather than "null"; decodeBody turns empty bytes back into null.
    if (value.isNull() || value.isUndefined())
        return {};
    // QJsonDocument takes only an object or array at the top, so a scalar travels in a one-element
    // array: true gives "[true]", and mid(1, 4) leaves "true".
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace dovrek
