/*
 * Draws placeholder pictures for apps and users with QPainter and returns their names relative to
 * the assets folder. forApp and avatar build a file name from the seed data and pass a drawing
 * function to ensureImage, which runs it only if that file does not exist yet. The name is
 * therefore the cache key: whatever changes the look of a picture has to change its name, or the
 * old file stays in use.
 */
#include "AssetGenerator.h"

#include "Sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryFile>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace dovrek::devserver {

namespace {

// PNG quality 0-100 trades size for speed; the middle keeps first runs quick.
constexpr int kPngQuality = 60;

// Joins the parts with a control character, so that {"ab", "c"} and {"a", "bc"} give different
// tags.
QString tagOf(const QStringList &parts) {
    return sha256Hex(parts.join(QChar(0x1f)).toUtf8()).left(10);
}

// A name that is empty or just spaces gives "?", so the picture is never left without a letter.
QString initial(const QString &name) {
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper();
}

void ensureImage(const QString &dir, const QString &name, int width, int height,
                 const std::function<void(QPainter &)> &draw) {
    const QString path = dir + QLatin1Char('/') + name;
    // An existing file is taken as it is, without a look at its content. Delete it to force a new
    // drawing.
    if (QFileInfo::exists(path))
        return;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved; a painter must not still be
        // active on it then.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        draw(p);
    }
    // Names carry a subfolder such as icons/, which may not exist on a first run. If it cannot be
    // made, opening the file below fails and throws.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A uniquely named temporary file renamed into place: servers sharing the
    // folder never see half a picture. No sync to disk: a lost picture is
    // simply drawn again.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    // The flush pushes buffered bytes out before the rename, so the final name does not appear
    // with part of its data missing.
    if (!file.open() || !image.save(&file, "PNG", kPngQuality) || !file.flush())
        throw std::runtime_error(QStringLiteral("cannot write %1").arg(path).toStdString());
    // Temporary files start out readable by their owner alone; this lets other accounts read the
    // picture.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    if (std::rename(QFile::encodeName(file.fileName()).constData(),
                    QFile::encodeName(path).constData()) != 0)
        throw std::runtime_error(QStringLiteral("cannot write %1").arg(path).toStdString());
    // Until this point a throw makes the temporary file delete itself. After the rename its old
    // name is gone and there is nothing left to remove.
    file.setAutoRemove(false);
}

QFont font(int pixelSize, bool bold) {
    QFont f(QStringLiteral("Noto Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// Blends from the top left corner to the bottom right. A radius of 0 gives a plain rectangle.
void gradient(QPainter &p, const QRectF &rect, const QColor &a, const QColor &b, qreal radius = 0) {
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    p.fillPath(path, g);
}

} // namespace

AssetGenerator::AppImages AssetGenerator::forApp(const SeedApp &app) const {
    const QColor a(app.colorA);
    const QColor b(app.colorB);
    // The first part is the drawing's own version: a changed drawing gets
    // new file names.
    const QString tag = tagOf({QStringLiteral("2"), app.name, app.colorA, app.colorB, app.category,
                               app.shortDescription});
    AppImages images;

    images.icon = QStringLiteral("icons/%1-%2.png").arg(app.slug, tag);
    ensureImage(m_dir, images.icon, 256, 256, [&](QPainter &p) {
        gradient(p, QRectF(8, 8, 240, 240), a, b, 56);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(8, 8, 240, 240), 56, 56);
        // The highlight circle reaches x = 266 and y = -10, past the tile's edges at 248 and 8, so
        // it is clipped to the rounded tile.
        p.setClipPath(tile);
        p.setBrush(QColor(255, 255, 255, 40));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(196, 60), 70, 70);
        p.setPen(Qt::white);
        p.setFont(font(132, true));
        p.drawText(QRectF(8, 8, 240, 240), Qt::AlignCenter, initial(app.name));
    });

    images.banner = QStringLiteral("banners/%1-%2.png").arg(app.slug, tag);
    ensureImage(m_dir, images.banner, 1200, 400, [&](QPainter &p) {
        gradient(p, QRectF(0, 0, 1200, 400), a.darker(160), b);
        p.setPen(Qt::NoPen);
        // The circles shrink and grow more opaque to the right: the first has radius 150 and alpha
        // 14, the last radius 90 and alpha 44. The last is centred at x = 1210, so the banner's
        // edge cuts it.
        for (int i = 0; i < 6; ++i) {
            p.setBrush(QColor(255, 255, 255, 14 + 6 * i));
            p.drawEllipse(QPointF(760 + 90 * i, 60 + 55 * (i % 3)), 150 - 12 * i, 150 - 12 * i);
        }
        p.setPen(Qt::white);
        p.setFont(font(72, true));
        p.drawText(QRectF(64, 120, 1072, 100), Qt::AlignLeft | Qt::AlignVCenter, app.name);
        p.setPen(QColor(255, 255, 255, 220));
        p.setFont(font(30, false));
        p.drawText(QRectF(64, 230, 900, 100), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   app.shortDescription);
    });

    // The number of screenshots is not part of the tag, so raising it draws just the added ones.
    // Zero leaves the list empty.
    for (int n = 1; n <= app.screenshots; ++n) {
        const QString name = QStringLiteral("screenshots/%1-%2-%3.png").arg(app.slug, tag).arg(n);
        ensureImage(m_dir, name, 960, 540, [&](QPainter &p) {
            p.fillRect(QRectF(0, 0, 960, 540), QColor(0x16, 0x17, 0x22));
            p.fillRect(QRectF(0, 0, 960, 40), a.darker(200));
            p.setPen(Qt::white);
            p.setFont(font(18, true));
            p.drawText(QRectF(16, 0, 600, 40), Qt::AlignLeft | Qt::AlignVCenter, app.name);
            p.fillRect(QRectF(0, 40, 200, 500), QColor(0x20, 0x22, 0x30));
            // The highlighted menu row follows the screenshot number: 1 marks the first row, 6 the
            // last, and 7 the first again.
            for (int i = 0; i < 6; ++i)
                p.fillRect(QRectF(20, 70 + 44 * i, 160, 24),
                           i == (n - 1) % 6 ? a : QColor(0x2c, 0x2f, 0x40));
            gradient(p, QRectF(230, 70, 700, 180), a, b, 16);
            // The coloured card moves as well: screenshot 1 colours the second card, 2 the third
            // and 3 the first.
            for (int i = 0; i < 3; ++i)
                gradient(p, QRectF(230 + 240 * i, 280, 220, 220), QColor(0x2c, 0x2f, 0x40),
                         i == n % 3 ? b : QColor(0x24, 0x26, 0x36), 14);
            p.setPen(Qt::white);
            p.setFont(font(34, true));
            p.drawText(QRectF(260, 70, 640, 180), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Дэлгэц %1").arg(n));
        });
        images.screenshots << name;
    }
    return images;
}

QString AssetGenerator::avatar(const SeedUser &user) const {
    const QString name =
        QStringLiteral("avatars/%1-%2.png").arg(user.id, tagOf({user.id, user.displayName}));
    // The hue comes from the id alone, so a renamed user keeps the colour. Four hex digits are
    // read as a number and wrapped to the colour circle: ffff is 65535, which gives hue 15.
    const int hue = int(tagOf({user.id}).left(4).toUInt(nullptr, 16) % 360);
    ensureImage(m_dir, name, 128, 128, [&](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromHsl(hue, 150, 110));
        p.drawEllipse(QRectF(0, 0, 128, 128));
        p.setPen(Qt::white);
        p.setFont(font(64, true));
        p.drawText(QRectF(0, 0, 128, 128), Qt::AlignCenter, initial(user.displayName));
    });
    return name;
}

} // namespace dovrek::devserver
