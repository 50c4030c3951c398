#include "Https.h"

namespace dovrek {

bool isHttpsAddress(const QUrl &url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QSslConfiguration sslTrusting(const QList<QSslCertificate> &extraCas) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (!extraCas.isEmpty())
        ssl.setCaCertificates(QSslConfiguration::systemCaCertificates() + extraCas);
    return ssl;
}

} // namespace dovrek
