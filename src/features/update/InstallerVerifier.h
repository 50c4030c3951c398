#pragma once

#include <QString>

#include <memory>

namespace dovrek {

// Decides whether a downloaded installer of the client itself may be run.
// On Windows a signed client takes only an installer whose Authenticode
// signature is valid and names its own publisher; an unsigned client (a
// development build) takes an installer whose SHA-256 matched the digest the
// backend announced, and refuses one without. Elsewhere there is no platform
// signature to check, and the installer rests on the HTTPS transfer and on
// the digest when the backend announces one.
class InstallerVerifier {
public:
    virtual ~InstallerVerifier() = default;

    // `digestMatched`: the file's SHA-256 was checked against the announced
    // digest. Throws Error(Kind::Validation) when the file must not be run.
    virtual void verify(const QString &installerPath, bool digestMatched) const = 0;
    // What verify() establishes, for the record.
    virtual QString description() const = 0;

    // The check of the platform the client runs on, for this executable.
    static std::shared_ptr<const InstallerVerifier> platformDefault();
    // The same check made for the executable at `runningExecutable`.
    static std::shared_ptr<const InstallerVerifier> forExecutable(const QString &runningExecutable);
};

} // namespace dovrek
