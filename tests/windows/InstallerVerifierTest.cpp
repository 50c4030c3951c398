// Windows only: which update installers a signed and an unsigned client accept. The signed
// files come from sign-test-files.sh (a throwaway root and two publishers).
#include "features/update/InstallerVerifier.h"
#include "core/config/Error.h"

#include <QFile>
#include <QTest>

#include <windows.h>

#include <wincrypt.h>

using namespace dovrek;

namespace {

QString file(const char *name) {
    return qEnvironmentVariable("DOVREK_SIGNED_DIR") + QLatin1Char('/') + QLatin1String(name);
}

// The refusal's text, or an empty string when the installer was accepted.
QString refusal(const InstallerVerifier &verifier, const char *installer, bool digestMatched) {
    try {
        verifier.verify(file(installer), digestMatched);
        return {};
    } catch (const Error &e) {
        return e.message();
    }
}

// Trusts the test root in this run's own wine prefix, as a publisher's root is trusted on a
// user's machine.
bool trustTestRoot() {
    QFile der(file("ca.der"));
    if (!der.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = der.readAll();
    HCERTSTORE root =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (!root)
        return false;
    const BOOL added = CertAddEncodedCertificateToStore(
        root, X509_ASN_ENCODING, reinterpret_cast<const BYTE *>(bytes.constData()),
        DWORD(bytes.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(root, 0);
    return added;
}

} // namespace

class InstallerVerifierTest : public QObject {
    Q_OBJECT

private slots:
    void unsignedClientNeedsTheDigest() {
        const auto verifier = InstallerVerifier::forExecutable(file("unsigned.exe"));
        QCOMPARE(refusal(*verifier, "unsigned.exe", true), QString());
        const QString refused = refusal(*verifier, "unsigned.exe", false);
        QVERIFY2(refused.contains(QStringLiteral("not signed")) &&
                     refused.contains(QStringLiteral("SHA-256")),
                 qPrintable(refused));
    }

    void signedClientNeedsItsOwnPublisher() {
        QVERIFY(trustTestRoot());
        const auto verifier = InstallerVerifier::forExecutable(file("running.exe"));
        const QString same = refusal(*verifier, "update-a.exe", false);
        if (same.contains(QStringLiteral("not signed")))
            QSKIP("this system does not validate the test signature of the running program");
        QCOMPARE(same, QString());
        // A matching digest does not stand in for the signature of a signed client.
        QVERIFY(refusal(*verifier, "unsigned.exe", true)
                    .contains(QStringLiteral("no valid signature")));
        const QString other = refusal(*verifier, "update-b.exe", true);
        QVERIFY2(other.contains(QStringLiteral("Publisher B")) &&
                     other.contains(QStringLiteral("Publisher A")),
                 qPrintable(other));
    }
};

QTEST_GUILESS_MAIN(InstallerVerifierTest)
#include "InstallerVerifierTest.moc"
