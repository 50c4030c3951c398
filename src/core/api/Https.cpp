#include "Https.h"

#include <QHostAddress>

#include <future>

namespace dovrek {

bool isHttpsAddress(const QUrl &url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

bool sameOrigin(const QUrl &a, const QUrl &b) {
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(443) == b.port(443);
}

bool isLoopbackHost(const QString &host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool extraCaAppliesTo(const QUrl &url, const QUrl &backend) {
    if (sameOrigin(url, backend))
        return true;
    return isLoopbackHost(url.host()) && isLoopbackHost(backend.host());
}

namespace {

// Read once per process; the list does not change while it runs.
const std::shared_future<QList<QSslCertificate>> &systemCaCertificates() {
    static const std::shared_future<QList<QSslCertificate>> certificates =
        std::async(std::launch::async, [] {
            return QSslConfiguration::systemCaCertificates();
        }).share();
    return certificates;
}

} // namespace

void preloadSystemCaCertificates() {
    systemCaCertificates();
}

QSslConfiguration sslTrusting(const QList<QSslCertificate> &extraCas) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (!extraCas.isEmpty())
        ssl.setCaCertificates(systemCaCertificates().get() + extraCas);
    return ssl;
}

} // namespace dovrek
