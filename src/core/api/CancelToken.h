#pragma once

#include <QObject>

#include <atomic>

namespace dovrek {

// Lets the starter of a long operation (a download) stop it. Cancelling is
// final; the operation ends with an error of kind Cancelled. Safe to cancel
// and to ask from any thread.
class CancelToken : public QObject {
    Q_OBJECT
public:
    explicit CancelToken(QObject *parent = nullptr);

    bool isCancelled() const { return m_cancelled; }

public slots:
    void cancel();

signals:
    void cancelled();

private:
    std::atomic<bool> m_cancelled = false;
};

} // namespace dovrek
