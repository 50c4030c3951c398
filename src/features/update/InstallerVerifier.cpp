#include "InstallerVerifier.h"

#include <QCoreApplication>

namespace dovrek {

std::shared_ptr<const InstallerVerifier> InstallerVerifier::platformDefault() {
    return forExecutable(QCoreApplication::applicationFilePath());
}

} // namespace dovrek

#ifndef Q_OS_WIN

namespace dovrek {

namespace {

// Linux and other development platforms have no code-signing facility for
// plain executables; nothing is added beyond the transfer and the digest.
class NoSignatureVerifier : public InstallerVerifier {
public:
    void verify(const QString &, bool) const override {}
    QString description() const override {
        return QStringLiteral("no platform signature check; integrity rests on the verified "
                              "HTTPS transfer and, when announced, the SHA-256 digest");
    }
};

} // namespace

std::shared_ptr<const InstallerVerifier> InstallerVerifier::forExecutable(const QString &) {
    return std::make_shared<NoSignatureVerifier>();
}

} // namespace dovrek

#endif
