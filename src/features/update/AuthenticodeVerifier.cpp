// Windows only: the client's own installer must carry a valid Authenticode
// signature from the publisher that signed the running executable.
#include "InstallerVerifier.h"

#include "core/config/Error.h"

#include <QDir>

#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <optional>
#include <string>

namespace dovrek {

namespace {

struct Signature {
    // Starts as a failure, so a result that was never filled in cannot read as a valid signature.
    LONG status = TRUST_E_NOSIGNATURE;
    std::wstring publisher; // the signing certificate's subject, X.500 form
};

// Verifies the file's embedded signature up to a trusted root (revocation
// answered from the cache only, so a check never waits on the network) and
// reads the signer's subject.
Signature checkSignature(const std::wstring &path) {
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = path.c_str();

    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    // This action makes WinVerifyTrust keep its state in hWVTStateData, which the signer lookup
    // below reads. The state has to be released by the matching close call.
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    Signature result;
    // Passing INVALID_HANDLE_VALUE as the window means that no interactive user is there, in line
    // with WTD_UI_NONE.
    result.status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    if (result.status == ERROR_SUCCESS) {
        // The provider, signer and certificate pointers all point into the verification state and
        // end with it, so the subject is copied into a string before the close call.
        CRYPT_PROVIDER_DATA *provider = WTHelperProvDataFromStateData(data.hWVTStateData);
        CRYPT_PROVIDER_SGNR *signer =
            provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        // Element 0 of the chain is the signer's own certificate; the later ones lead up to the
        // root.
        if (signer && signer->csCertChain > 0 && signer->pasCertChain[0].pCert) {
            CERT_NAME_BLOB &subject = signer->pasCertChain[0].pCert->pCertInfo->Subject;
            const DWORD flags = CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG;
            // Called without a buffer, this returns the needed length including the terminating
            // null. For the subject "CN=A" that is 5: five characters are filled, then the string
            // is cut to 4. A size of 1 means an empty name, and the publisher stays empty.
            const DWORD size = CertNameToStrW(X509_ASN_ENCODING, &subject, flags, nullptr, 0);
            if (size > 1) {
                std::wstring name(size, L'\0');
                CertNameToStrW(X509_ASN_ENCODING, &subject, flags, name.data(), size);
                name.resize(size - 1);
                result.publisher = name;
            }
        }
    }
    // Runs for failed verifications as well, since the state is allocated whatever the outcome.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return result;
}

// The cast to unsigned keeps a negative status at eight digits: TRUST_E_NOSIGNATURE becomes
// 0x800b0100.
QString hex(LONG status) {
    return QStringLiteral("0x%1").arg(quint32(status), 8, 16, QLatin1Char('0'));
}

// Compares two signatures, that of the running executable and that of the installer. Both files
// are read anew on each verify() call; only the path of the executable is stored.
class AuthenticodeVerifier : public InstallerVerifier {
public:
    explicit AuthenticodeVerifier(QString runningExecutable)
        : m_running(QDir::toNativeSeparators(runningExecutable)) {}

    // The running executable is checked first, because its result selects the rule. With a valid
    // signature and a readable publisher the installer must match that publisher, and
    // digestMatched is not consulted; otherwise digestMatched alone decides.
    void verify(const QString &installerPath, bool digestMatched) const override {
        const Signature running = checkSignature(m_running.toStdWString());
        if (running.status != ERROR_SUCCESS || running.publisher.empty()) {
            // A development build has no publisher to compare with: the
            // announced digest is what ties the file to the offer.
            if (digestMatched)
                return;
            throw Error(Error::Kind::Validation,
                        QStringLiteral("The update cannot be checked: this client is not signed "
                                       "and the update comes without a SHA-256 digest"));
        }

        const QString installer = QDir::toNativeSeparators(installerPath);
        const Signature downloaded = checkSignature(installer.toStdWString());
        // A valid signature whose subject could not be read is refused too, as there would be
        // nothing to compare.
        if (downloaded.status != ERROR_SUCCESS || downloaded.publisher.empty())
            throw Error(Error::Kind::Validation,
                        QStringLiteral("The update installer has no valid signature (%1)")
                            .arg(hex(downloaded.status)));
        // The whole subject is compared, character by character. A certificate with another
        // organisation or locality is refused even if its common name is the same.
        if (downloaded.publisher != running.publisher)
            throw Error(Error::Kind::Validation,
                        QStringLiteral("The update installer is signed by %1, not by %2")
                            .arg(QString::fromStdWString(downloaded.publisher),
                                 QString::fromStdWString(running.publisher)));
    }

    QString description() const override {
        return QStringLiteral("a signed client: Authenticode signature valid and from its own "
                              "publisher, plus the SHA-256 digest when announced; an unsigned "
                              "client: the announced SHA-256 digest, required");
    }

private:
    QString m_running;
};

} // namespace

std::shared_ptr<const InstallerVerifier>
InstallerVerifier::forExecutable(const QString &runningExecutable) {
    return std::make_shared<AuthenticodeVerifier>(runningExecutable);
}

} // namespace dovrek
