/*
 * Builds and reads the text form of a file message and decides which links may be opened.
 * fileMessage joins a label line and a link line with one line break; isFileMessage recognises
 * that shape, and fileLabel and fileLink cut it apart again at the break. The two cutters do not
 * check the shape themselves, so ask isFileMessage first. openLink passes a link to the desktop
 * after isHttps accepts it.
 */
#include "ChatText.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QUrl>

namespace dovrek {

namespace {
constexpr qint64 kMiB = 1'048'576;
const QString kClip = QStringLiteral("📎 ");
} // namespace

QString ChatText::initial(const QString &name) {
    if (name.isEmpty())
        return QStringLiteral("?");
    // A character outside the basic plane is two UTF-16 units: keep both.
    const qsizetype length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

QString ChatText::sizeText(qint64 bytes) {
    // 1,572,864 bytes give "1.5 MB", and 512 bytes give "0.5 KB".
    if (bytes >= kMiB)
        return QString::number(double(bytes) / kMiB, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1024, 'f', 1) + QStringLiteral(" KB");
}

QString ChatText::fileMessage(const QString &fileName, qint64 size, const QString &url) {
    return kClip + fileName + QStringLiteral(" (") + sizeText(size) + QStringLiteral(")\n") + url;
}

bool ChatText::isFileMessage(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral("^📎 (.+)\\nhttps?://\\S+$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // The whole text must match; '$' alone would also accept a final line break.
    const QRegularExpressionMatch m = pattern.match(text);
    return m.hasMatch() && m.capturedEnd() == text.size() && !text.endsWith(QLatin1Char('\n'));
}

QString ChatText::fileLabel(const QString &text) {
    return text.section(QLatin1Char('\n'), 0, 0);
}

QString ChatText::fileLink(const QString &text) {
    // A text without a line break splits into one part, which gives an empty link.
    const QStringList lines = text.split(QLatin1Char('\n'));
    return lines.size() >= 2 ? lines.at(1) : QString();
}

bool ChatText::isHttps(const QString &link) {
    const QUrl url(link, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

bool ChatText::openLink(const QString &link) {
    if (!isHttps(link))
        return false;
    return QDesktopServices::openUrl(QUrl(link, QUrl::StrictMode));
}

} // namespace dovrek
