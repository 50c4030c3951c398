#pragma once

#include <QString>

namespace dovrek::devserver {

// The throwaway certificate authority of a data folder and the server
// certificate it signs for 127.0.0.1 and localhost. Created on the first run,
// reused afterwards, renewed when missing, broken or close to expiry. The
// private keys are written readable by their owner only.
struct TlsFiles {
    QString caCert;     // DIR/ca.pem: what the client adds to its trusted CAs
    QString serverCert; // DIR/server.pem
    QString serverKey;  // DIR/server-key.pem
};

class Certificates {
public:
    // Throws std::runtime_error when the files cannot be made or written.
    static TlsFiles ensure(const QString &dir);
};

} // namespace dovrek::devserver
