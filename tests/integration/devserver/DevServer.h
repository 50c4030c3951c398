#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

class QHttpMultiPart;

namespace dovrek::test {

// One development backend for a test: started as a child process with its own
// data folder, talked to over HTTPS with its CA added the way the client adds
// it (never with verification switched off).
class DevServer {
public:
    struct Reply {
        int status = 0; // 0: no HTTP answer
        QByteArray body;
        QJsonValue json;
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QString error;                         // network error text, if any

        QJsonObject object() const { return json.toObject(); }
        QJsonArray array() const;
        QString message() const {
            return json.toObject().value(QStringLiteral("message")).toString();
        }
    };

    // `dataDir` empty: a fresh folder under the test's temporary directory.
    explicit DevServer(QStringList arguments = {}, QString dataDir = {});
    ~DevServer();

    // Starts the program and waits for its "port=" and "ca=" lines.
    bool start();
    // SIGTERM, then waits; yields the exit code (-1 if it had to be killed).
    int stop();

    QString baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }
    QString url(const QString &path) const { return baseUrl() + path; }
    QString caFile() const { return m_caFile; }
    QString dataDir() const { return m_dataDir; }
    QString stderrText() const { return QString::fromUtf8(m_stderr); }

    Reply request(const QByteArray &method, const QString &urlOrPath, const QByteArray &body = {},
                  const QString &token = {}, const QHash<QByteArray, QByteArray> &headers = {});
    Reply get(const QString &path, const QString &token = {},
              const QHash<QByteArray, QByteArray> &headers = {});
    Reply post(const QString &path, const QJsonValue &body, const QString &token = {});
    Reply postRaw(const QString &path, const QByteArray &body, const QString &token = {});
    Reply del(const QString &path, const QString &token = {});
    Reply upload(const QString &path, QHttpMultiPart *form, const QString &token);

    // Through the control interface (the server must run with --control).
    QJsonObject tokensFor(const QString &email);
    QString userId(const QString &email);

    static QString program(const QString &name);
    // Pictures are shared by every test server of the build, so they are
    // drawn once.
    static QString sharedAssetsDir();

private:
    Reply finish(class QNetworkReply *reply);

    QStringList m_arguments;
    QString m_dataDir;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_stderr;
    int m_port = 0;
    QString m_caFile;
    QNetworkAccessManager m_network;
};

} // namespace dovrek::test
