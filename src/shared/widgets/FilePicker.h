#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QFileDialog;

namespace dovrek {

// The operating system's own open-file dialog (through Qt: the native dialog
// on Windows and in Linux desktops, Qt's own where none is offered), showing
// all files, with the caller's title ("Файл сонгох" unless set). Works in the
// main window and in a chat window's process alike. Asynchronous: `picked`
// comes when the user chose a file; a cancelled dialog says nothing.
class FilePicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(QString title MEMBER m_title NOTIFY titleChanged)
public:
    using QObject::QObject;
    ~FilePicker() override;

    bool isOpen() const { return !m_dialog.isNull(); }
    // Shows the dialog unless it is already showing.
    Q_INVOKABLE void pick();

signals:
    void picked(const QUrl &file);
    void openChanged();
    void titleChanged();

private:
    QPointer<QFileDialog> m_dialog;
    QString m_title = QStringLiteral("Файл сонгох");
};

} // namespace dovrek
