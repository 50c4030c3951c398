#pragma once

#include <QString>

#include <memory>

namespace dovrek {

// Decides whether a downloaded installer of the client itself may be run.
// On Windows the installer's Authenticode signature must be valid and name
// the same publisher as the running executable's; elsewhere there is no
// platform signature to check, and the installer rests on the HTTPS transfer
// and on the digest the backend announces.
class InstallerVerifier {
public:
    virtual ~InstallerVerifier() = default;

    // Throws Error(Kind::Validation) when the file must not be run.
    virtual void verify(const QString &installerPath) const = 0;
    // What verify() establishes, for the record.
    virtual QString description() const = 0;

    // The check of the platform the client runs on.
    static std::shared_ptr<const InstallerVerifier> platformDefault();
};

} // namespace dovrek
