/*
 * Builds short display texts for QML, leaving avatar letters and size texts to ConversationModel
 * so that both sides agree.
 */
#include "LanFormat.h"

#include "features/lan_chat/screens/ConversationModel.h"

namespace dovrek {

QString LanFormat::avatarLetter(const QString &name) {
    return ConversationModel::avatarLetter(name);
}

QString LanFormat::countdownText(qint64 deleteAtMs, qint64 nowMs) {
    if (deleteAtMs <= 0)
        return {};
    // Rounds down to whole seconds: 3598500 ms left gives 3598, shown as 59:58, while 999 ms gives
    // 0 and so no text.
    const qint64 left = (deleteAtMs - nowMs) / 1000;
    if (left <= 0)
        return {};
    return QStringLiteral("%1:%2 дотор устана")
        .arg(left / 60)
        .arg(left % 60, 2, 10, QLatin1Char('0'));
}

QString LanFormat::progressText(qint64 sent, qint64 size) {
    return ConversationModel::sizeText(sent) + QStringLiteral(" / ") +
           ConversationModel::sizeText(size);
}

} // namespace dovrek
