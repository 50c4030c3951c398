#include "Https.h"

#include "HttpLog.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>

#ifdef Q_OS_WIN
#include <windows.h>
// wincrypt.h needs windows.h first.
#include <wincrypt.h>
#endif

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
#ifndef Q_OS_WIN
    if (!extraCas.isEmpty())
        ssl.setCaCertificates(QSslConfiguration::systemCaCertificates() + extraCas);
#else
    Q_UNUSED(extraCas);
#endif
    return ssl;
}

#ifdef Q_OS_WIN
bool chainEndsAtExtraCa(const QList<QSslCertificate> &chain,
                        const QList<QSslCertificate> &extraCas) {
    if (chain.isEmpty() || extraCas.isEmpty())
        return false;
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    if (!store)
        return false;
    const auto add = [store](const QSslCertificate &certificate) {
        const QByteArray der = certificate.toDer();
        CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                         reinterpret_cast<const BYTE *>(der.constData()),
                                         DWORD(der.size()), CERT_STORE_ADD_ALWAYS, nullptr);
    };
    for (const QSslCertificate &ca : extraCas)
        add(ca);
    for (qsizetype i = 1; i < chain.size(); ++i)
        add(chain.at(i));
    const QByteArray leafDer = chain.constFirst().toDer();
    PCCERT_CONTEXT leaf = CertCreateCertificateContext(
        X509_ASN_ENCODING, reinterpret_cast<const BYTE *>(leafDer.constData()),
        DWORD(leafDer.size()));
    bool trusted = false;
    if (leaf) {
        CERT_CHAIN_PARA parameters{};
        parameters.cbSize = sizeof(parameters);
        parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
        parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
        LPSTR serverAuth = LPSTR(szOID_PKIX_KP_SERVER_AUTH);
        parameters.RequestedUsage.Usage.rgpszUsageIdentifier = &serverAuth;
        PCCERT_CHAIN_CONTEXT context = nullptr;
        if (CertGetCertificateChain(nullptr, leaf, nullptr, store, &parameters, 0, nullptr,
                                    &context) &&
            context && context->cChain > 0) {
            const CERT_SIMPLE_CHAIN *simple = context->rgpChain[0];
            // A private CA is no system root, and it publishes no revocation list.
            const DWORD tolerated = CERT_TRUST_IS_UNTRUSTED_ROOT |
                                    CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                                    CERT_TRUST_IS_OFFLINE_REVOCATION;
            if (simple->cElement > 1 && (simple->TrustStatus.dwErrorStatus & ~tolerated) == 0) {
                const CERT_CONTEXT *root = simple->rgpElement[simple->cElement - 1]->pCertContext;
                const QByteArray rootDer(reinterpret_cast<const char *>(root->pbCertEncoded),
                                         qsizetype(root->cbCertEncoded));
                for (const QSslCertificate &ca : extraCas)
                    trusted = trusted || ca.toDer() == rootDer;
            }
        }
        if (context)
            CertFreeCertificateChain(context);
        CertFreeCertificateContext(leaf);
    }
    CertCloseStore(store, 0);
    return trusted;
}

void trustExtraCas(QNetworkAccessManager *nam, const QList<QSslCertificate> &extraCas,
                   std::function<bool(const QUrl &)> applies) {
    if (extraCas.isEmpty())
        return;
    QObject::connect(
        nam, &QNetworkAccessManager::sslErrors, nam,
        [extraCas, applies = std::move(applies)](QNetworkReply *reply,
                                                 const QList<QSslError> &errors) {
            // Only the verdict on the issuer is the extra CA's to give.
            for (const QSslError &error : errors) {
                switch (error.error()) {
                case QSslError::UnableToGetIssuerCertificate:
                case QSslError::UnableToGetLocalIssuerCertificate:
                case QSslError::UnableToVerifyFirstCertificate:
                case QSslError::SelfSignedCertificateInChain:
                case QSslError::CertificateUntrusted:
                    break;
                default:
                    return;
                }
            }
            if (!applies(reply->url()))
                return;
            const QList<QSslCertificate> chain = reply->sslConfiguration().peerCertificateChain();
            if (chainEndsAtExtraCa(chain, extraCas))
                reply->ignoreSslErrors(errors);
            else
                qCWarning(lcHttp,
                          "The certificate chain of %s (%d certificates) does not end at "
                          "the configured CA",
                          qPrintable(reply->url().host()), int(chain.size()));
        });
}
#else
bool chainEndsAtExtraCa(const QList<QSslCertificate> &, const QList<QSslCertificate> &) {
    return false;
}

void trustExtraCas(QNetworkAccessManager *, const QList<QSslCertificate> &,
                   std::function<bool(const QUrl &)>) {}
#endif

} // namespace dovrek
