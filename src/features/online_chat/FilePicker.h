#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QFileDialog;

namespace dovrek {

// The operating system's own open-file dialog (through Qt: the native dialog
// on Windows and in Linux desktops, Qt's own where none is offered), titled
// "Файл сонгох", showing all files. Asynchronous: `picked` comes when the
// user chose a file; a cancelled dialog says nothing.
class FilePicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
public:
    using QObject::QObject;
    ~FilePicker() override;

    bool isOpen() const { return !m_dialog.isNull(); }
    // Shows the dialog unless it is already showing.
    Q_INVOKABLE void pick();

signals:
    void picked(const QUrl &file);
    void openChanged();

private:
    QPointer<QFileDialog> m_dialog;
};

} // namespace dovrek
