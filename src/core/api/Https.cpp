#include "Https.h"

#include <QHostAddress>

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

QSslConfiguration sslTrusting(const QList<QSslCertificate> &extraCas) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (!extraCas.isEmpty())
        ssl.setCaCertificates(QSslConfiguration::systemCaCertificates() + extraCas);
    return ssl;
}

} // namespace dovrek
