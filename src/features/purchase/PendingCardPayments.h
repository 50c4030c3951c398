#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace dovrek {

class CancelToken;
class CardService;

// The card payments of this process that were started and not yet seen to
// succeed, one per signed-in user and app: the payment intent's client
// secret. A purchase screen opened again for the app takes its payment up
// again instead of starting a second one, whose bank page could be completed
// beside the first and charge the card twice. A payment left while the bank
// was still to confirm it (the sheet's "Болих", or the screen closed) is
// watched here until it is decided; when it succeeds the licences are
// loaded again and `settled` tells any screen that is open.
class PendingCardPayments : public QObject {
    Q_OBJECT
public:
    // The signed-in user's id ("" for none).
    using UserSource = std::function<QString()>;

    PendingCardPayments(CardService *cards, UserSource user, std::function<void()> onPaid,
                        QObject *parent = nullptr);
    ~PendingCardPayments() override;

    std::optional<QString> secretFor(const QString &appId) const;
    void remember(const QString &appId, const QString &clientSecret);
    void forget(const QString &appId);

    // Follows the app's pending payment in the background until it is
    // decided or the card service's deadline passes (the payment then stays
    // pending, for the next screen to take up). Once per app at a time.
    void watch(const QString &appId);
    bool isWatching(const QString &appId) const;
    // Ends the background watch of the app's payment (a screen follows it
    // itself); the payment stays pending.
    void stopWatching(const QString &appId);

signals:
    void settled(const QString &appId, bool paid);

private:
    QString keyOf(const QString &appId) const;
    void run(QString key, QString appId, QString secret, std::shared_ptr<CancelToken> cancel);

    QPointer<CardService> m_cards;
    UserSource m_user;
    std::function<void()> m_onPaid;
    QHash<QString, QString> m_secrets;                      // user/app -> client secret
    QHash<QString, std::shared_ptr<CancelToken>> m_watches; // user/app -> running watch
};

// The process-wide pending payments, with the card layer of
// cardServiceProvider(), the user of authProvider() and the licences of
// userLicensesProvider().
PendingCardPayments *pendingCardPaymentsProvider();

} // namespace dovrek
