#pragma once

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace dovrek {

// The outcome of one asynchronous load, watched by screens: loading, data or
// error. `reload()` is the invalidation: it loads again, and only the newest
// load may publish its outcome.
class AsyncCell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Cells are made by their stores")
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(bool hasData READ hasData NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
public:
    enum class Status { Loading, Data, Error };
    Q_ENUM(Status)

    explicit AsyncCell(QObject *parent = nullptr);

    Status status() const { return m_status; }
    bool isLoading() const { return m_status == Status::Loading; }
    bool hasError() const { return m_status == Status::Error; }
    bool hasData() const { return m_status == Status::Data; }
    QString error() const { return m_error; }

    bool isStarted() const { return m_started; }
    // Starts the first load unless one was started already.
    void ensureStarted();
    Q_INVOKABLE void reload();

signals:
    void changed();

protected:
    // Runs one load; throws on failure. Returns a function that publishes the
    // outcome, called only while this load is still the newest.
    virtual QCoro::Task<std::function<void()>> fetch() = 0;

private:
    QCoro::Task<> run();

    Status m_status = Status::Loading;
    QString m_error;
    bool m_started = false;
    quint64 m_generation = 0;
};

} // namespace dovrek
