#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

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

// The default TLS configuration, trusting `extraCas` beside the system's
// certificate authorities. The list is set whole: adding certificates to the
// default configuration turns off its on-demand loading of the system's CAs,
// and publicly signed hosts would then fail.
QSslConfiguration sslTrusting(const QList<QSslCertificate> &extraCas);

// Starts reading the system's certificate authorities on a worker thread,
// for a process that will call sslTrusting() with extra CAs soon: parsing
// them takes a fifth of a second on a slow machine, which the window's first
// frame should not wait for. sslTrusting() waits for this reading (or does
// it) and every later call reuses it.
void preloadSystemCaCertificates();

} // namespace dovrek
