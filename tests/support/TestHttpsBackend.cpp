/*
 * Joins a new CA with an HTTPS server that presents its certificate, and derives matching client
 * settings.
 */
#include "TestHttpsBackend.h"

namespace dovrek::test {

TestHttpsBackend::TestHttpsBackend(const QString &dir)
    : OwnCa(dir)
    , TestHttpsServer(OwnCa::ca.certFile(), OwnCa::ca.keyFile()) {}

QString TestHttpsBackend::error() const {
    // Without a certificate the server cannot listen either, so the CA's error comes first as the
    // cause.
    if (!OwnCa::ca.isValid())
        return OwnCa::ca.error();
    if (!isListening())
        return QStringLiteral("The HTTPS server does not listen");
    return {};
}

Config TestHttpsBackend::clientConfig(Config base) const {
    base.apiUrl = origin();
    base.caFile = OwnCa::ca.caFile();
    return base;
}

} // namespace dovrek::test
