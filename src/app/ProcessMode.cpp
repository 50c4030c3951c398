/*
 * Tries the encoded chat target first and the hand-typed form second; with neither, the defaults
 * come back.
 */
#include "ProcessMode.h"

#include "features/online_chat/models/ChatWindowTarget.h"

namespace dovrek {

ProcessMode ProcessMode::fromArguments(const QStringList &args) {
    ProcessMode mode;
    if (const auto target = ChatWindowTarget::fromArguments(args)) {
        mode.kind = Kind::ChatWindow;
        mode.friendId = target->friendId;
        mode.friendName = target->friendName;
        mode.userId = target->userId;
    } else if (args.size() >= 3 && args.at(0) == QLatin1String("--chat")) {
        mode.kind = Kind::ChatWindow;
        mode.friendId = args.at(1);
        // Arguments "--chat 7 Ann Lee" give friendId "7" and friendName "Ann Lee"; userId stays
        // empty.
        mode.friendName = args.mid(2).join(QLatin1Char(' '));
    }
    return mode;
}

} // namespace dovrek
