#pragma once

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace dovrek {

// The outcome of an asynchronous load, watched by screens: loading, ready
// (the value of the last successful load) or error. `reload()` is the
// invalidation: it loads again, and only the newest load may publish its
// outcome, so a slow older answer never overwrites a newer one. A failure
// keeps the last value.
class AsyncCell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Cells are made by their owners")
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY statusChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY statusChanged)
    Q_PROPERTY(bool hasData READ hasData NOTIFY statusChanged)
    Q_PROPERTY(QString error READ error NOTIFY statusChanged)
public:
    enum class Status { Loading, Ready, Error };
    Q_ENUM(Status)

    // What a reload shows while it runs.
    enum class Reloading {
        Shown, // the status goes back to Loading
        Quiet, // the last outcome stays until the new one (a live list)
    };

    explicit AsyncCell(QObject *parent = nullptr, Reloading reloading = Reloading::Shown);

    Status status() const { return m_status; }
    bool isLoading() const { return m_status == Status::Loading; }
    bool hasError() const { return m_status == Status::Error; }
    bool hasData() const { return m_status == Status::Ready; }
    // The failure's own text while the status is Error.
    QString error() const { return m_error; }

    bool isStarted() const { return m_started; }
    // Starts the first load unless one was started already.
    void ensureStarted();
    Q_INVOKABLE void reload();
    // Loads again while the last outcome stays shown until the new one (the
    // store coming back online refreshes what it showed).
    void refresh();

signals:
    // The status or the error text changed.
    void statusChanged();
    // Every outcome of the newest load, a value or a failure, once the
    // status says which.
    void delivered();

protected:
    // Runs one load; throws on failure. Returns a function that publishes the
    // value (none when there is nothing new to show), called only while this
    // load is still the newest. The load must not touch the cell after its
    // first wait: the cell may be gone by then.
    virtual QCoro::Task<std::function<void()>> fetch() = 0;

private:
    QCoro::Task<> run(bool quiet);
    void setStatus(Status status, const QString &error);

    const Reloading m_reloading;
    Status m_status = Status::Loading;
    QString m_error;
    bool m_started = false;
    quint64 m_generation = 0;
};

} // namespace dovrek
