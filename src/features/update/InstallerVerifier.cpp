#include "InstallerVerifier.h"

#include <QtGlobal>

#ifndef Q_OS_WIN

namespace dovrek {

namespace {

// Linux and other development platforms have no code-signing facility for
// plain executables; nothing is added beyond the transfer and the digest.
class NoSignatureVerifier : public InstallerVerifier {
public:
    void verify(const QString &) const override {}
    QString description() const override {
        return QStringLiteral("no platform signature check; integrity rests on the verified "
                              "HTTPS transfer and, when announced, the SHA-256 digest");
    }
};

} // namespace

std::shared_ptr<const InstallerVerifier> InstallerVerifier::platformDefault() {
    return std::make_shared<NoSignatureVerifier>();
}

} // namespace dovrek

#endif
