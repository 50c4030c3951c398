/*
 * Supplies the wording, icons and colours of the home screen. Category data sits in one constant
 * table: the pills are its rows turned into maps, while tags and badges search it by key and fall
 * back when nothing matches. The remaining functions format their arguments alone, so calls may
 * come in any order.
 */
#include "HomeText.h"

#include "AppModel.h"
#include "core/config/Config.h"

namespace dovrek {

// The decimal stays even when it is zero, so 1000 gives 1.0k, and rounding can reach 1000.0k, as
// for 999999. Negative counts take the first branch and print in full.
QString fmt(qint64 n) {
    if (n < 1000)
        return QString::number(n);
    return QString::number(static_cast<double>(n) / 1000.0, 'f', 1) + QLatin1Char('k');
}

// Row order is pill order. The table is built on the first call and lives until the program ends,
// which keeps the row pointers handed out by find() valid.
const QList<CategoryInfo> &HomeText::categoryTable() {
    static const QList<CategoryInfo> table = {
        {QString(), QStringLiteral("Бүгд"), QString(), QStringLiteral("grid_view"), QColor()},
        {QStringLiteral("productivity"), QStringLiteral("Бүтээмж"), QStringLiteral("Бүтээмж"),
         QStringLiteral("bolt"), QColor::fromRgba(0xFF6366F1)},
        {QStringLiteral("creative"), QStringLiteral("Бүтээлч"), QStringLiteral("Бүтээлч"),
         QStringLiteral("palette"), QColor::fromRgba(0xFFE879F9)},
        {QStringLiteral("developer"), QStringLiteral("Dev"), QStringLiteral("Хөгжүүлэгч"),
         QStringLiteral("code"), QColor::fromRgba(0xFF22D3EE)},
        {QStringLiteral("security"), QStringLiteral("Security"), QStringLiteral("Аюулгүй"),
         QStringLiteral("shield"), QColor::fromRgba(0xFFF59E0B)},
        {QStringLiteral("utility"), QStringLiteral("Хэрэгсэл"), QStringLiteral("Хэрэгсэл"),
         QStringLiteral("build"), QColor::fromRgba(0xFF94A3B8)},
        {QStringLiteral("education"), QStringLiteral("Боловсрол"), QStringLiteral("Боловсрол"),
         QStringLiteral("school"), QColor::fromRgba(0xFF4ADE80)},
        {QStringLiteral("business"), QStringLiteral("Бизнес"), QStringLiteral("Бизнес"),
         QStringLiteral("business_center"), QColor::fromRgba(0xFFFB7185)},
    };
    return table;
}

namespace {
const CategoryInfo *find(const QString &key) {
    // The "all" row has an empty key and would match here; its invalid colour would then replace
    // the grey that tagColor() gives an unmatched key.
    if (key.isEmpty())
        return nullptr;
    for (const CategoryInfo &c : HomeText::categoryTable()) {
        if (c.key == key)
            return &c;
    }
    return nullptr;
}
} // namespace

QVariantList HomeText::categories() {
    QVariantList list;
    for (const CategoryInfo &c : categoryTable()) {
        // A QVariant holding nullptr reaches QML as null, whereas a default-made QVariant would
        // arrive as undefined.
        list.append(
            QVariantMap{{QStringLiteral("key"),
                         c.key.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(c.key)},
                        {QStringLiteral("label"), c.pillLabel},
                        {QStringLiteral("icon"), c.icon},
                        {QStringLiteral("color"),
                         c.color.isValid() ? QVariant(c.color) : QVariant::fromValue(nullptr)}});
    }
    return list;
}

int HomeText::carouselInterval() {
    return static_cast<int>(Config::instance().timings.carouselRotation.count());
}

QString HomeText::oneDecimal(double value) {
    // QString::number ignores the locale, so the separator is a point: 4 gives 4.0.
    return QString::number(value, 'f', 1);
}

QString HomeText::tagLabel(const QString &key) {
    const CategoryInfo *c = find(key);
    return c ? c->pillLabel : key;
}

QColor HomeText::tagColor(const QString &key) {
    const CategoryInfo *c = find(key);
    return c ? c->color : QColor::fromRgba(0xFF6B6B82);
}

QString HomeText::badgeLabel(const QString &key) {
    const CategoryInfo *c = find(key);
    // Upper case applies to the fallback too: an unlisted key "games" shows as GAMES.
    return (c ? c->badgeLabel : key).toUpper();
}

QVariant HomeText::badgeColor(const QString &key) {
    const CategoryInfo *c = find(key);
    return c ? QVariant(c->color) : QVariant();
}

QString HomeText::gridTitle(const QString &search, const QVariant &category) {
    if (!search.isEmpty())
        return QLatin1Char('"') + search + QLatin1Char('"');
    // The "all" pill's null key arrives as a valid QVariant holding nullptr, which only isNull()
    // detects.
    if (!category.isValid() || category.isNull())
        return QStringLiteral("Бүх апп");
    const QString key = category.toString();
    // Built from the key and not from the table's labels: "developer" gives Developer.
    return key.left(1).toUpper() + key.mid(1);
}

QString HomeText::countLabel(int count) {
    return QString::number(count) + QStringLiteral(" апп");
}

QString HomeText::emptyTitle(const QString &search) {
    // A search text wins even when a category is chosen as well.
    if (!search.isEmpty())
        return QLatin1Char('"') + search + QStringLiteral("\" хайлтад апп олдсонгүй");
    return QStringLiteral("Энэ ангилалд апп байхгүй байна");
}

QString HomeText::emptyHint() {
    return QStringLiteral("Өөр ангилал сонгох эсвэл хайлтаа өөрчлөөрэй");
}

QString HomeText::ctaLabel(const AppModel &app) {
    if (app.isFree())
        return QStringLiteral("Үнэгүй суулгах");
    return app.priceLabel() + QStringLiteral(" авах");
}

QString HomeText::errorText(const QString &error) {
    return QStringLiteral("Ачааллахад алдаа гарлаа: ") + error;
}

} // namespace dovrek
