#pragma once

#include <QList>
#include <QSslCertificate>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

namespace dovrek {

// True for an absolute https:// address with a host: the only kind of
// address from outside (the backend, a peer) that the client opens, fetches
// or hands to the browser.
bool isHttpsAddress(const QUrl &url);

// Same scheme, host and port.
bool sameOrigin(const QUrl &a, const QUrl &b);

// A host name or address of this machine's loopback (127.0.0.0/8, ::1,
// "localhost"): where private test services run.
bool isLoopbackHost(const QString &host);

// Whether the extra CA of the configuration (meant for a private test
// backend) may vouch for `url`: the backend's own origin, and another address
// only when it and the backend are both on loopback (a test card service, a
// test file host). A public host is never trusted on the strength of it.
bool extraCaAppliesTo(const QUrl &url, const QUrl &backend);

// Makes `nam` accept a server whose certificate chain ends at one of
// `extraCas`, for the addresses `applies` allows. The TLS backend checks the
// server against the system's roots as usual (looked up when needed, never
// all read); where it finds no trusted issuer, the chain is built again with
// the extra CAs as its only anchors and the missing-issuer errors are set
// aside only when it ends at one of them without another fault. Any other
// error (the host name, the dates) stands. Qt's own way, a CA list set on the
// configuration, reads and parses every system root first (about 0.4 s of CPU
// with OpenSSL 3), and on Windows costs a PKCS #12 import of them on each
// connection, which cannot be imported at all under wine.
void trustExtraCas(QNetworkAccessManager *nam, const QList<QSslCertificate> &extraCas,
                   std::function<bool(const QUrl &)> applies);

// Whether `chain` (the server's certificate first) leads to one of `extraCas`
// for a TLS server, with no fault but the root not being a system root
// (Windows' chain engine there, OpenSSL elsewhere).
bool chainEndsAtExtraCa(const QList<QSslCertificate> &chain,
                        const QList<QSslCertificate> &extraCas);

} // namespace dovrek
