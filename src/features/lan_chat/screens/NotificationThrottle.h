#pragma once

#include "features/lan_chat/services/LanLimits.h"

#include "core/config/Config.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

namespace dovrek {

// Desktop notifications for LAN messages, coalesced per address and rate
// limited: an address gets at most one notification per interval, and all
// of them together at most perWindow per window. Messages that come in
// between are folded into one notification ("3 шинэ мессеж") shown as soon
// as the limits allow.
class NotificationThrottle : public QObject {
    Q_OBJECT
public:
    struct Options {
        Millis interval{10'000};
        Millis window{60'000};
        int perWindow = LanLimits::kNotificationsPerWindow;
        static Options fromConfig();
    };
    // Shows one notification; `address` identifies it, so a later one for
    // the same address replaces it where the platform can.
    using Show =
        std::function<void(const QString &address, const QString &title, const QString &body)>;

    NotificationThrottle(Options options, Show show, QObject *parent = nullptr);

    // A message from `address`: shown now, or folded into the address's
    // next notification. Title and body are cut to a notification's length.
    void post(const QString &address, const QString &title, const QString &body);
    // Nothing more is to be shown for the address (its messages were read).
    void forget(const QString &address);

private:
    struct Pending {
        QString title;
        QString body;
        int count = 0;
    };
    void flush();
    qint64 now() const;

    Options m_options;
    Show m_show;
    QHash<QString, Pending> m_pending;
    QHash<QString, qint64> m_lastShown;
    QList<qint64> m_shownInWindow;
    QTimer m_timer;
};

} // namespace dovrek
