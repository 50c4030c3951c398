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
    // True when the stop came from pause(): what was done is to be kept.
    bool keepsWhatCame() const { return m_keep; }

public slots:
    void cancel();
    // Stops the operation like cancel(), asking it to keep what it has done
    // so that it can go on later (a paused download keeps its bytes).
    void pause();

signals:
    void cancelled();

private:
    std::atomic<bool> m_cancelled = false;
    std::atomic<bool> m_keep = false;
};

} // namespace dovrek
