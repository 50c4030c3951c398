#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace dovrek {

// Notes the first frame that shows its parent screen in the "dovrek.startup"
// log (off unless enabled, e.g. QT_LOGGING_RULES="dovrek.startup.info=true");
// the start-up benchmark reads it. The frame counted is the first one swapped
// after a scene sync that took the screen in (a frame that was under way when
// the screen was made still shows the one before it). It is noted as the
// frame is swapped, on the render thread where there is one (the software
// scene graph draws on the GUI thread): noted later on the GUI thread, it
// would wait for whatever the GUI thread does next, often the sync of another
// frame.
class FirstFrameLog : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString screen READ screen WRITE setScreen NOTIFY screenChanged)
public:
    explicit FirstFrameLog(QQuickItem *parent = nullptr);
    ~FirstFrameLog() override;

    QString screen() const;
    void setScreen(const QString &screen);

signals:
    void screenChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    struct Watch;
    void watch(QQuickWindow *window);

    std::shared_ptr<Watch> m_watch;
};

} // namespace dovrek
