/*
 * Runs a backend program as a child process and sends it HTTPS requests, each blocking until it is
 * answered. start() launches the program, reads the port and CA file from its standard output and
 * adds the CA to the process-wide TLS defaults, so it has to succeed before any request. Requests
 * end up in finish(), which waits in a local event loop and turns the network reply into a plain
 * Reply. stop(), also called by the destructor, ends the child.
 */
#include "DevServer.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <csignal>

namespace dovrek::test {

namespace {

constexpr int kStartTimeoutMs = 120'000; // the first start of a build draws the pictures
constexpr int kRequestTimeoutMs = 60'000;

} // namespace

// Any other JSON, or a body that did not parse, gives an empty array.
QJsonArray DevServer::Reply::array() const {
    return json.toArray();
}

QString DevServer::program(const QString &name) {
    return binaryDir() + QStringLiteral("/devserver/") + name;
}

QString DevServer::sharedAssetsDir() {
    return binaryDir() + QStringLiteral("/devserver/test-assets");
}

DevServer::DevServer(QStringList arguments, QString dataDir)
    : m_arguments(std::move(arguments))
    , m_dataDir(std::move(dataDir)) {
    // Only the path is made up here. The UUID keeps servers that run at the same time out of each
    // other's data.
    if (m_dataDir.isEmpty())
        m_dataDir = QDir::tempPath() + QStringLiteral("/devserver-") +
                    QUuid::createUuid().toString(QUuid::WithoutBraces);
}

DevServer::~DevServer() {
    stop();
}

bool DevServer::start() {
    // A repeated start() begins with a new process, empty stderr and no port, but keeps m_dataDir,
    // so the server comes up on the same data.
    m_process = std::make_unique<QProcess>();
    m_stderr.clear();
    m_port = 0;
    QObject::connect(m_process.get(), &QProcess::readyReadStandardError, m_process.get(),
                     [this] { m_stderr += m_process->readAllStandardError(); });
    // Port 0 lets the system choose a free port, which is why the real one has to be read back
    // from the output.
    m_process->start(program(QStringLiteral("dovrek-devserver")),
                     QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                 QStringLiteral("--data-dir"), m_dataDir,
                                 QStringLiteral("--assets-dir"), sharedAssetsDir(),
                                 QStringLiteral("--quiet")} +
                         m_arguments);
    if (!m_process->waitForStarted(10'000))
        return false;
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kStartTimeoutMs) {
        if (!m_process->waitForReadyRead(1000) && m_process->state() != QProcess::Running)
            return false;
        out += m_process->readAllStandardOutput();
        // The whole output so far is split again on each pass, so a line cut by a read is seen
        // complete later. The "ca=" line counts only once its newline is there, otherwise half a
        // path could be taken.
        for (const QByteArray &line : out.split('\n')) {
            if (line.startsWith("port="))
                m_port = line.mid(5).toInt();
            if (line.startsWith("ca=") && out.contains(line + '\n'))
                m_caFile = QString::fromUtf8(line.mid(3));
        }
        if (m_port > 0 && !m_caFile.isEmpty())
            break;
    }
    if (m_port <= 0 || m_caFile.isEmpty())
        return false;
    // The CA is added to the current defaults, not put in their place, so several servers can be
    // used in one test process.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(m_caFile);
    QSslConfiguration::setDefaultConfiguration(ssl);
    m_network.clearConnectionCache();
    return true;
}

int DevServer::stop() {
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return m_process ? m_process->exitCode() : 0;
    // Kept-alive connections would hold the server's workers until their
    // idle timeout.
    m_network.clearConnectionCache();
    // Lets the closing of the connections take effect before the server is told to end.
    QCoreApplication::processEvents();
    ::kill(pid_t(m_process->processId()), SIGTERM);
    if (!m_process->waitForFinished(15'000)) {
        m_process->kill();
        m_process->waitForFinished();
        return -1;
    }
    m_stderr += m_process->readAllStandardError();
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

// Takes over the reply and deletes it later. The timer belongs to the loop, so it goes away with
// it.
DevServer::Reply DevServer::finish(QNetworkReply *reply) {
    QEventLoop loop;
    QTimer::singleShot(kRequestTimeoutMs, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not signal again; entering the loop would then wait
    // for the full timeout.
    if (!reply->isFinished())
        loop.exec();
    Reply out;
    if (!reply->isFinished()) {
        reply->abort();
        out.error = QStringLiteral("timed out");
    }
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    for (const auto &[name, value] : reply->rawHeaderPairs())
        out.headers.insert(name.toLower(), value);
    // Qt also reports statuses such as 404 as errors. Only a request without an HTTP status fills
    // in the error text.
    if (reply->error() != QNetworkReply::NoError && out.status == 0)
        out.error = reply->errorString();
    const QJsonDocument doc = QJsonDocument::fromJson(out.body);
    out.json = doc.isObject()  ? QJsonValue(doc.object())
               : doc.isArray() ? QJsonValue(doc.array())
                               : QJsonValue();
    reply->deleteLater();
    return out;
}

DevServer::Reply DevServer::request(const QByteArray &method, const QString &urlOrPath,
                                    const QByteArray &body, const QString &token,
                                    const QHash<QByteArray, QByteArray> &headers) {
    QNetworkRequest req(
        QUrl(urlOrPath.startsWith(QLatin1String("https://")) ? urlOrPath : url(urlOrPath)));
    // Redirects are not followed, so a test sees the 3xx answer itself.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    if (!token.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    if (!body.isEmpty() || method == "POST")
        req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Set last, so a caller's Content-Type replaces the JSON one above.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        req.setRawHeader(it.key(), it.value());
    return finish(m_network.sendCustomRequest(req, method, body));
}

DevServer::Reply DevServer::get(const QString &path, const QString &token,
                                const QHash<QByteArray, QByteArray> &headers) {
    return request("GET", path, {}, token, headers);
}

DevServer::Reply DevServer::post(const QString &path, const QJsonValue &body,
                                 const QString &token) {
    // A null value sends an empty body.
    const QByteArray bytes =
        body.isArray()    ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
        : body.isObject() ? QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)
                          : QByteArray();
    return request("POST", path, bytes, token);
}

DevServer::Reply DevServer::postRaw(const QString &path, const QByteArray &body,
                                    const QString &token) {
    return request("POST", path, body, token);
}

DevServer::Reply DevServer::del(const QString &path, const QString &token) {
    return request("DELETE", path, {}, token);
}

DevServer::Reply DevServer::upload(const QString &path, QHttpMultiPart *form,
                                   const QString &token) {
    QNetworkRequest req(QUrl(url(path)));
    req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply = m_network.post(req, form);
    // The form must outlive the transfer; as a child of the reply it is deleted together with it.
    form->setParent(reply);
    return finish(reply);
}

QJsonObject DevServer::tokensFor(const QString &email) {
    return post(QStringLiteral("/control/tokens"), QJsonObject{{QStringLiteral("userId"), email}})
        .object();
}

// Requests tokens just to read the user record that comes with them.
QString DevServer::userId(const QString &email) {
    return tokensFor(email)
        .value(QStringLiteral("user"))
        .toObject()
        .value(QStringLiteral("id"))
        .toString();
}

} // namespace dovrek::test
