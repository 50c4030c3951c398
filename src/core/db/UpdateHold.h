#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace dovrek {

// One row of `update_holds`: what the user asked of an application's
// updates. `skippedVersion` hides the update to that version (and to any
// older one) until a newer one is offered; `pausedUntil` hides every update
// of the application until that moment. Either may be absent.
struct UpdateHold {
    QString appId;
    std::optional<QString> skippedVersion;
    std::optional<QDateTime> pausedUntil; // whole seconds

    bool operator==(const UpdateHold &) const = default;
};

} // namespace dovrek
