#pragma once

#include <QColor>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace dovrek {

class AppModel;

// An install count for a card: below 1000 as is, otherwise thousands with one
// decimal and "k" (1500 gives 1.5k; there is no "M" step).
QString fmt(qint64 n);

// One entry of the category table of the home screen.
struct CategoryInfo {
    QString key; // empty for "all categories"
    QString pillLabel;
    QString badgeLabel;
    QString icon; // Material icon name
    QColor color; // invalid for "all": the theme's accent is used
};

// The texts and lookups of the home screen, for QML as the singleton
// `HomeText`.
class HomeText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The category pills in order: maps with key (null for all), label, icon
    // and color (null for all).
    Q_PROPERTY(QVariantList categories READ categories CONSTANT)
    // Period of the featured carousel's rotation in milliseconds.
    Q_PROPERTY(int carouselInterval READ carouselInterval CONSTANT)
public:
    using QObject::QObject;

    static const QList<CategoryInfo> &categoryTable();
    static QVariantList categories();
    static int carouselInterval();

    Q_INVOKABLE static QString fmt(qint64 n) { return dovrek::fmt(n); }
    // A rating with one decimal.
    Q_INVOKABLE static QString oneDecimal(double value);
    // Label and colour of a card's category tag; unknown keys show the key in grey.
    Q_INVOKABLE static QString tagLabel(const QString &key);
    Q_INVOKABLE static QColor tagColor(const QString &key);
    // Label of the carousel's category badge, in upper case; its colour is
    // invalid (the theme's muted text colour) for an unknown key.
    Q_INVOKABLE static QString badgeLabel(const QString &key);
    Q_INVOKABLE static QVariant badgeColor(const QString &key);
    // Title above the grid: the quoted search text, else "Бүх апп" or the
    // category key with its first letter in upper case.
    Q_INVOKABLE static QString gridTitle(const QString &search, const QVariant &category);
    // "12 апп"
    Q_INVOKABLE static QString countLabel(int count);
    Q_INVOKABLE static QString emptyTitle(const QString &search);
    Q_INVOKABLE static QString emptyHint();
    // The carousel's call to action: "$4.99 авах" or "Үнэгүй суулгах".
    Q_INVOKABLE static QString ctaLabel(const dovrek::AppModel &app);
    Q_INVOKABLE static QString errorText(const QString &error);
};

} // namespace dovrek
