#pragma once

#include "TestCa.h"
#include "TestHttpsServer.h"

#include "core/config/Config.h"

namespace dovrek::test {

namespace detail {
// Holds the CA so that it is made before the server that serves its
// certificate (a base is built before the bases that follow it).
struct OwnCa {
    explicit OwnCa(const QString &dir)
        : ca(dir) {}
    TestCa ca;
};
} // namespace detail

// A TestHttpsServer with a throwaway CA of its own, and the settings of a
// client that trusts it: what a test of the HTTP client against a local
// backend needs.
class TestHttpsBackend : private detail::OwnCa, public TestHttpsServer {
public:
    // Makes the CA under `dir` and serves a certificate it signed.
    explicit TestHttpsBackend(const QString &dir);

    // Why the backend cannot be used (no CA, or the server does not
    // listen); empty when it can.
    QString error() const;
    bool isValid() const { return error().isEmpty(); }

    const TestCa &ca() const { return OwnCa::ca; }

    // `base` with this server as the backend and its CA trusted.
    Config clientConfig(Config base = Config()) const;
};

} // namespace dovrek::test
