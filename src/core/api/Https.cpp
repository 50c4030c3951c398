/*
 * Lets Qt's network requests accept servers whose certificates were issued by extra, configured
 * CAs. trustExtraCas() listens for the TLS errors of a QNetworkAccessManager; when they all
 * concern the issuer and the caller's predicate accepts the address, chainEndsAtExtraCa() verifies
 * the server's chain afresh, and only its success gets the errors ignored. That check exists
 * twice, on the Windows certificate API and on OpenSSL. The helpers before it classify and compare
 * addresses.
 */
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
#else
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>
#endif

namespace dovrek {

bool isHttpsAddress(const QUrl &url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

bool sameOrigin(const QUrl &a, const QUrl &b) {
    // A missing port counts as 443, so a host without a port matches the same host with :443,
    // while :8443 differs.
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

#ifdef Q_OS_WIN
// The leaf comes first in `chain`. The extra CAs and the server's other certificates go into one
// temporary store, which only offers material for building a chain and grants no trust; trust
// comes from comparing the root that was found with the extra CAs. If the store, the leaf or the
// chain cannot be made, the answer is false.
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
            // A chain of the leaf alone is refused, even when that certificate is listed as an
            // extra CA. An error bit outside `tolerated`, such as an expired certificate or a bad
            // signature, refuses too.
            if (simple->cElement > 1 && (simple->TrustStatus.dwErrorStatus & ~tolerated) == 0) {
                const CERT_CONTEXT *root = simple->rgpElement[simple->cElement - 1]->pCertContext;
                const QByteArray rootDer(reinterpret_cast<const char *>(root->pbCertEncoded),
                                         qsizetype(root->cbCertEncoded));
                // An untrusted root was tolerated above, so this byte-for-byte match is what
                // grants the trust.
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

#else
namespace {

struct X509Free {
    void operator()(X509 *certificate) const { X509_free(certificate); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr toX509(const QSslCertificate &certificate) {
    const QByteArray der = certificate.toDer();
    // d2i_X509 advances the pointer it is given, hence the separate variable; it returns null for
    // data it cannot parse.
    const auto *bytes = reinterpret_cast<const unsigned char *>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &bytes, long(der.size())));
}

} // namespace

bool chainEndsAtExtraCa(const QList<QSslCertificate> &chain,
                        const QList<QSslCertificate> &extraCas) {
    if (chain.isEmpty() || extraCas.isEmpty())
        return false;
    const X509Ptr leaf = toX509(chain.constFirst());
    if (!leaf)
        return false;
    // The extra CAs are the only anchors: the system's roots play no part.
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> anchors(X509_STORE_new(),
                                                                    &X509_STORE_free);
    // The stack owns its certificates and frees them along with itself.
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509) *)> intermediates(
        sk_X509_new_null(), [](STACK_OF(X509) * stack) { sk_X509_pop_free(stack, X509_free); });
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                            &X509_STORE_CTX_free);
    if (!anchors || !intermediates || !context)
        return false;
    for (const QSslCertificate &ca : extraCas) {
        // The store takes its own reference, so x509 may be freed at the end of each round.
        if (const X509Ptr x509 = toX509(ca))
            X509_STORE_add_cert(anchors.get(), x509.get());
    }
    for (qsizetype i = 1; i < chain.size(); ++i) {
        // The stack takes the pointer without adding a reference, so ownership is released only
        // after a successful push: released earlier, a failed push would leak it; never released,
        // it would be freed twice.
        if (X509Ptr x509 = toX509(chain.at(i));
            x509 && sk_X509_push(intermediates.get(), x509.get()))
            x509.release();
    }
    // An extra CA vouches for what it signed whether or not it is a root.
    X509_STORE_set_flags(anchors.get(), X509_V_FLAG_PARTIAL_CHAIN);
    // The context keeps plain pointers to the store, leaf and stack; declared last, it is
    // destroyed before them.
    if (X509_STORE_CTX_init(context.get(), anchors.get(), leaf.get(), intermediates.get()) != 1)
        return false;
    X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER);
    return X509_verify_cert(context.get()) == 1;
}
#endif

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
                // A single error of another kind, such as a host name mismatch or an expired
                // certificate, leaves the whole list standing, even beside an issuer error.
                default:
                    return;
                }
            }
            if (!applies(reply->url()))
                return;
            const QList<QSslCertificate> chain = reply->sslConfiguration().peerCertificateChain();
            // Only the errors examined above are ignored, and this has to happen inside the slot,
            // while the signal is being handled.
            if (chainEndsAtExtraCa(chain, extraCas))
                reply->ignoreSslErrors(errors);
            else
                qCWarning(lcHttp,
                          "The certificate chain of %s (%d certificates) does not end at "
                          "the configured CA",
                          qPrintable(reply->url().host()), int(chain.size()));
        });
}

} // namespace dovrek
