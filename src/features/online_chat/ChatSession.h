#pragma once

#include "OnlineMessageModel.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace dovrek {

class OnlineBackend;

// The state of the chat window's one conversation: waits for the stored
// sign-in, loads the conversation, polls for new messages, sends texts and
// uploads files as link messages. Messages live in memory only. A send or an
// upload that cannot reach the backend says that a connection is needed.
// The conversation's one whole answer is read on a worker thread; the model
// keeps the newest messages as rows and the older ones packed.
//
// A window belongs to one user, the one it was opened for. Before every poll,
// send and upload it reads the identity in the secure store (shared with the
// main window, which signs in and out); when the store holds nobody or
// another user, the window stops for good and says why.
class ChatSession : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString receiverId MEMBER m_receiverId NOTIFY receiverChanged)
    // The user the window was opened for; empty: whoever is signed in when it
    // opens.
    Q_PROPERTY(QString userId MEMBER m_userId NOTIFY userChanged)
    Q_PROPERTY(OnlineMessageModel *messages READ messages CONSTANT)
    Q_PROPERTY(bool authReady READ authReady NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool uploading READ uploading NOTIFY changed)
    // Why the window stopped ("" while it runs).
    Q_PROPERTY(QString stopNotice READ stopNotice NOTIFY changed)

public:
    static constexpr qint64 kMaxUploadBytes = 52'428'800;
    static const QString kSignedOutNotice;
    static const QString kOtherUserNotice;

    explicit ChatSession(QObject *parent = nullptr);
    ~ChatSession() override;

    OnlineMessageModel *messages() { return &m_messages; }
    bool authReady() const { return m_authReady; }
    bool loading() const { return m_loading; }
    bool uploading() const { return m_uploading; }
    const QString &stopNotice() const { return m_stopNotice; }
    bool stopped() const { return !m_stopNotice.isEmpty(); }

    // The signed-in user's id; the authentication state by default (tests
    // give their own).
    void setMyIdSource(std::function<QString()> source) { m_myId = std::move(source); }
    // How long one wait for the stored sign-in lasts (20 of them at most).
    void setAuthWaitStep(std::chrono::milliseconds step) { m_authWaitStep = step; }

    // Sends the trimmed text; false (nothing sent) when it is empty or the
    // window has stopped.
    Q_INVOKABLE bool send(const QString &text);
    // Uploads each local file and sends it as a link message; the uploads
    // run side by side. Items that are no local file are left out.
    Q_INVOKABLE void uploadFiles(const QList<QUrl> &files);
    // The "since" of the next poll: the newest message's time, "" for none.
    Q_INVOKABLE QString since() const;

    QCoro::Task<> uploadAndSend(QString path);
    // Asks for new messages, unless a poll is still on its way: answers to
    // polls with the same "since" would only repeat each other.
    QCoro::Task<> poll();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void receiverChanged();
    void userChanged();
    // New messages are at the end: the view scrolls down.
    void appended();
    // A notice for the user (error colour).
    void notice(const QString &text);

private:
    QCoro::Task<> waitForAuth();
    QCoro::Task<> loadMessages();
    QCoro::Task<> checkThenPoll();
    // True when the store still holds this window's user. Nobody or another
    // user there stops the window; an unreadable store only fails this turn.
    // The store is read again only after its change stamp has moved since
    // the last confirmation.
    QCoro::Task<bool> confirmUser();
    QCoro::Task<> sendText(QString text);
    void stop(const QString &notice);
    QString myId() const;
    OnlineBackend *backend();
    QString messagesPath() const;
    void setUploading(bool on);

    OnlineBackend *m_backend = nullptr;
    std::function<QString()> m_myId;
    std::chrono::milliseconds m_authWaitStep{200};
    QString m_receiverId;
    QString m_userId;
    QString m_stopNotice;
    OnlineMessageModel m_messages;
    bool m_authReady = false;
    bool m_loading = true;
    bool m_uploading = false;
    bool m_polling = false;
    bool m_checking = false;
    // The secure store's change stamp when the user was last confirmed.
    std::optional<QByteArray> m_confirmedStamp;
    QTimer m_pollTimer;
};

} // namespace dovrek
