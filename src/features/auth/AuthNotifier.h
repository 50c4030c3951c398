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
public:
    // Opens an address in the user's browser; false when it could not.
    using UrlOpener = std::function<bool(const QUrl &)>;

    AuthNotifier(ApiClient *client, SecureStorage *storage, UrlOpener opener = {},
                 QObject *parent = nullptr);

    static AuthNotifier *create(QQmlEngine *, QJSEngine *);

    const AuthState &state() const { return m_state; }
    bool signedIn() const { return m_state.user.has_value(); }
    bool isLoading() const { return m_state.isLoading; }
    QString errorText() const { return m_state.error.value_or(QString()); }

    QCoro::Task<> loadSavedUser();
    QCoro::Task<> signInWithGoogle();
    QCoro::Task<> signOut();
    QCoro::Task<> setNickname(QString nickname);

    // For QML: start the operation without waiting for it.
    Q_INVOKABLE void startSignIn();
    Q_INVOKABLE void startSignOut();
    Q_INVOKABLE void startSetNickname(const QString &nickname);

signals:
    // Every replacement of the state, also one that repeats the same values.
    void stateChanged();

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

    ApiClient *m_client;
    SecureStorage *m_storage;
    UrlOpener m_opener;
    AuthState m_state;
};

// The process-wide authentication cell.
AuthNotifier *authProvider();

} // namespace dovrek
