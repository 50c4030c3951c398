#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace dovrek {

// The texts and rules of the online chat's views, for QML as `ChatText`.
class ChatText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The first character upper-cased, "?" for an empty name.
    Q_INVOKABLE static QString initial(const QString &name);
    // "1.5 KB", "3.0 MB": MB from 1,048,576 bytes on, KB below.
    Q_INVOKABLE static QString sizeText(qint64 bytes);
    // The text of a file message: "📎 name (size)\nurl".
    static QString fileMessage(const QString &fileName, qint64 size, const QString &url);
    // A text that is exactly "📎 <label>\n<http or https address>" shows as a file.
    Q_INVOKABLE static bool isFileMessage(const QString &text);
    // The label line and the link line of a file message.
    Q_INVOKABLE static QString fileLabel(const QString &text);
    Q_INVOKABLE static QString fileLink(const QString &text);
    // Only https addresses leave the program; true when it was handed on.
    Q_INVOKABLE static bool openLink(const QString &link);
    Q_INVOKABLE static bool isHttps(const QString &link);
};

} // namespace dovrek
