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

// The default TLS configuration, trusting `extraCas` beside the system's
// certificate authorities. The list is set whole: adding certificates to the
// default configuration turns off its on-demand loading of the system's CAs,
// and publicly signed hosts would then fail.
QSslConfiguration sslTrusting(const QList<QSslCertificate> &extraCas);

} // namespace dovrek
