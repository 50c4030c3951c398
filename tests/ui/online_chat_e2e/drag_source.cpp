// A stand-in for a file manager under a bare X display: a small window that
// starts dragging the file given on its command line as soon as it is
// pressed, so the end-to-end run can drop a file on the chat window.
//
//   dovrek-e2e-drag-source <file>
#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

class DragSource : public QLabel {
public:
    explicit DragSource(const QString &path)
        : QLabel(QFileInfo(path).fileName())
        , m_path(path) {
        setWindowTitle(QStringLiteral("dovrek-e2e-drag-source"));
        setAccessibleName(QStringLiteral("drag source"));
        setAlignment(Qt::AlignCenter);
        setFixedSize(200, 120);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton)
            return;
        auto *mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(m_path)});
        auto *drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction);
    }

private:
    QString m_path;
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    DragSource source(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());
    source.show();
    return app.exec();
}
