/*
 * Drives the openssl command line to make a certificate authority and a server certificate signed
 * by it, all within the constructor. An extension file is written first, and the last of three
 * openssl runs combines it with the CA and the signing request that the earlier runs produced. The
 * first failure is kept as text in m_error, which isValid() and error() expose, so the file paths
 * are meaningful only after that check.
 */
#include "TestCa.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace dovrek::test {

TestCa::TestCa(const QString &dir, const QString &commonName, const QString &serverHost)
    : m_dir(dir) {
    QDir().mkpath(dir);
    QFile ext(dir + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write %1").arg(ext.fileName());
        return;
    }
    const QString names = serverHost.isEmpty() ? QStringLiteral("IP:127.0.0.1,DNS:localhost")
                                               : QStringLiteral("DNS:") + serverHost;
    ext.write("subjectAltName=" + names.toLatin1() + "\n");
    ext.write("basicConstraints=critical,CA:FALSE\n"
              "keyUsage=critical,digitalSignature\n"
              "extendedKeyUsage=serverAuth\n");
    // Closing flushes the buffered text to disk, where the signing command reads it by name.
    ext.close();

    const QString ecKey = QStringLiteral("ec");
    const QString curve = QStringLiteral("ec_paramgen_curve:P-256");
    // The && chain stops at the first failed command, so m_error describes the cause and not a
    // follow-on error. With -nodes the keys are stored unencrypted, so no passphrase prompt can
    // stall the run.
    openssl({"req", "-x509", "-newkey", ecKey, "-pkeyopt", curve, "-nodes", "-keyout",
             dir + "/ca.key", "-out", caFile(), "-days", "2", "-subj", "/CN=" + commonName,
             "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
             "keyUsage=critical,keyCertSign,cRLSign"}) &&
        openssl({"req", "-new", "-newkey", ecKey, "-pkeyopt", curve, "-nodes", "-keyout", keyFile(),
                 "-out", dir + "/server.csr", "-subj",
                 "/CN=" + (serverHost.isEmpty() ? QStringLiteral("localhost") : serverHost)}) &&
        openssl({"x509", "-req", "-in", dir + "/server.csr", "-CA", caFile(), "-CAkey",
                 dir + "/ca.key", "-CAcreateserial", "-out", certFile(), "-days", "2", "-extfile",
                 ext.fileName()});
}

bool TestCa::openssl(const QStringList &args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    // waitForFinished() also returns false when the program could not be started. The merged
    // channels put what openssl writes to stderr into the message.
    if (!p.waitForFinished(30'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1 failed: %2")
                      .arg(args.first(), QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

} // namespace dovrek::test
