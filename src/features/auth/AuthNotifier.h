#pragma once

#include "User.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace dovrek {

class ApiClient;
class SecureStorage;

// Owner of the authentication state: restores the saved user at creation,
// signs in with Google through the backend and the user's browser, signs out
// and changes the nickname. It signs the user out in memory when the HTTP
// client reports that the tokens cannot be renewed. QML reads the
// process-wide one as the singleton `Auth`.
class AuthNotifier : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Auth)
    QML_SINGLETON
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
    Q_PROPERTY(QVariant user READ userValue NOTIFY stateChanged)
    // The saved user could not be read (the secure store is locked or not
    // there): not signed out, the restore waits for the store.
    Q_PROPERTY(bool storeUnavailable READ storeUnavailable NOTIFY stateChanged)
public:
    // Opens an address in the user's browser; false when it could not.
    using UrlOpener = std::function<bool(const QUrl &)>;

    // Yields the HTTP client; called once, when the client is first needed.
    using ClientSource = std::function<ApiClient *()>;

    AuthNotifier(ApiClient *client, SecureStorage *storage, UrlOpener opener = {},
                 QObject *parent = nullptr);
    // Takes the client from `client` at the first sign-in, unless the client
    // came earlier through connectClient(): making the client reads the
    // trusted certificates, which the first frame need not wait for.
    AuthNotifier(ClientSource client, SecureStorage *storage, UrlOpener opener = {},
                 QObject *parent = nullptr);

    static AuthNotifier *create(QQmlEngine *, QJSEngine *);

    const AuthState &state() const { return m_state; }
    bool signedIn() const { return m_state.user.has_value(); }
    bool isLoading() const { return m_state.isLoading; }
    QString errorText() const { return m_state.error.value_or(QString()); }
    // True until the restore of the saved user (started at creation) is over.
    bool restoring() const { return m_restoring; }
    bool storeUnavailable() const { return m_storeUnavailable; }

    QCoro::Task<> loadSavedUser();
    QCoro::Task<> signInWithGoogle();
    QCoro::Task<> signOut();
    QCoro::Task<> setNickname(QString nickname);

    // For QML: start the operation without waiting for it.
    Q_INVOKABLE void startSignIn();
    Q_INVOKABLE void startSignOut();
    Q_INVOKABLE void startSetNickname(const QString &nickname);

    // Uses `client` from now on, if no client was taken yet, and installs the
    // sign-out on tokens that cannot be renewed. Due before the first request
    // that carries the user's token: apiClientProvider() calls it as it makes
    // the process-wide client.
    void connectClient(ApiClient *client);

signals:
    // Every replacement of the state, also one that repeats the same values.
    void stateChanged();
    // The restore of the saved user is over, a user restored or not.
    void restoreFinished();

private:
    struct Session {
        QString id;
        QUrl authUrl;
    };
    QCoro::Task<Session> startSession();
    QCoro::Task<QJsonObject> poll(const QString &sessionId);
    QCoro::Task<> complete(QJsonObject result);
    void setState(AuthState state);
    void onAuthFailure();
    QVariant userValue() const;
    ApiClient *client();

    ClientSource m_clientSource;
    ApiClient *m_client = nullptr;
    SecureStorage *m_storage;
    UrlOpener m_opener;
    AuthState m_state;
    bool m_restoring = true;
    bool m_storeUnavailable = false;
};

// The process-wide authentication cell.
AuthNotifier *authProvider();

} // namespace dovrek
