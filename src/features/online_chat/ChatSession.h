#pragma once

#include "OnlineMessageModel.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace dovrek {

class OnlineBackend;

// The state of the chat window's one conversation: waits for the stored
// sign-in, loads the conversation, polls for new messages, sends texts and
// uploads files as link messages. Messages live in memory only.
class ChatSession : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString receiverId MEMBER m_receiverId NOTIFY receiverChanged)
    Q_PROPERTY(OnlineMessageModel *messages READ messages CONSTANT)
    Q_PROPERTY(bool authReady READ authReady NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool uploading READ uploading NOTIFY changed)

public:
    static constexpr qint64 kMaxUploadBytes = 52'428'800;
    // A poll that hangs (backend unreachable) must not pile up behind the
    // timer: beyond this many unanswered polls a tick is skipped.
    static constexpr int kMaxPollsInFlight = 3;

    explicit ChatSession(QObject *parent = nullptr);
    ~ChatSession() override;

    OnlineMessageModel *messages() { return &m_messages; }
    bool authReady() const { return m_authReady; }
    bool loading() const { return m_loading; }
    bool uploading() const { return m_uploading; }

    // The signed-in user's id; the authentication state by default (tests
    // give their own).
    void setMyIdSource(std::function<QString()> source) { m_myId = std::move(source); }
    // How long one wait for the stored sign-in lasts (20 of them at most).
    void setAuthWaitStep(std::chrono::milliseconds step) { m_authWaitStep = step; }

    // Sends the trimmed text; false (nothing sent) when it is empty.
    Q_INVOKABLE bool send(const QString &text);
    // Uploads each local file and sends it as a link message; the uploads
    // run side by side. Items that are no local file are left out.
    Q_INVOKABLE void uploadFiles(const QList<QUrl> &files);
    // The "since" of the next poll: the newest message's time, "" for none.
    Q_INVOKABLE QString since() const;

    QCoro::Task<> uploadAndSend(QString path);
    QCoro::Task<> poll();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void receiverChanged();
    // New messages are at the end: the view scrolls down.
    void appended();
    // A notice for the user (error colour).
    void notice(const QString &text);

private:
    QCoro::Task<> waitForAuth();
    QCoro::Task<> loadMessages();
    QString myId() const;
    OnlineBackend *backend();
    QString messagesPath() const;
    void setUploading(bool on);

    OnlineBackend *m_backend = nullptr;
    std::function<QString()> m_myId;
    std::chrono::milliseconds m_authWaitStep{200};
    QString m_receiverId;
    OnlineMessageModel m_messages;
    bool m_authReady = false;
    bool m_loading = true;
    bool m_uploading = false;
    int m_pollsInFlight = 0;
    QTimer m_pollTimer;
};

} // namespace dovrek
