/*
 * Shows one application-modal file dialog at a time and passes the chosen path on as a local file
 * URL; closing the dialog deletes it, which empties m_dialog.
 */
#include "FilePicker.h"

#include <QFileDialog>

namespace dovrek {

FilePicker::~FilePicker() {
    delete m_dialog;
}

void FilePicker::pick() {
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    auto *dialog = new QFileDialog(nullptr, m_title, QString(), QStringLiteral("All Files (*)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &file) {
        if (!file.isEmpty())
            emit picked(QUrl::fromLocalFile(file));
    });
    // Qt clears QPointers before it emits destroyed, so isOpen() is already false here.
    connect(dialog, &QObject::destroyed, this, &FilePicker::openChanged);
    m_dialog = dialog;
    emit openChanged();
    dialog->open();
}

} // namespace dovrek
