#pragma once

#include <QString>

namespace dovrek::test {

// A throwaway certificate authority and one server certificate it signed,
// valid for 127.0.0.1 and localhost (or for `serverHost` alone, when given),
// written as PEM files into `dir`. Made
// afresh by each test run with the openssl command; nothing of it is kept.
class TestCa {
public:
    TestCa(const QString &dir, const QString &commonName = QStringLiteral("Dovrek Test CA"),
           const QString &serverHost = QString());

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    QString caFile() const { return m_dir + QStringLiteral("/ca.pem"); }
    QString certFile() const { return m_dir + QStringLiteral("/server.pem"); }
    QString keyFile() const { return m_dir + QStringLiteral("/server.key"); }

private:
    bool openssl(const QStringList &args);

    QString m_dir;
    QString m_error;
};

} // namespace dovrek::test
