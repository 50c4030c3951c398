// The two looks' colours and their interpolation.
#include "shared/theme/AppColors.h"
#include "shared/theme/AppTheme.h"

#include <QTest>

using namespace dovrek;

class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    // The trailing underscore is needed because `slots` is a Qt macro. Colours are compared as
    // 0xAARRGGBB.
    void slots_() {
        const AppColors l = AppColors::light();
        const AppColors d = AppColors::dark();
        QCOMPARE(l.border.rgba(), 0xFFD8D8EEu);
        QCOMPARE(d.background.rgba(), 0xFF09090Fu);
        QCOMPARE(l.successSolid, d.successSolid);
        QCOMPARE(l.accentHover, d.accent);
        QVERIFY(AppTheme::dark().dark && !AppTheme::light().dark);
        QCOMPARE(AppTheme::light().colors, l);
        QCOMPARE(AppTheme::dark().bodySmall.pixelSize(), 12);
    }

    void lerp_data() {
        QTest::addColumn<double>("t");
        QTest::addColumn<uint>("border");
        QTest::newRow("0 keeps this") << 0.0 << 0xFFD8D8EEu;
        QTest::newRow("1 gives other") << 1.0 << 0xFF232338u;
        // Channel-wise midpoint: (216+35)/2, (216+35)/2, (238+56)/2, rounded.
        QTest::newRow("midpoint") << 0.5 << 0xFF7E7E93u;
        // Red: 216 + (35 - 216) * 0.25 = 170.75, rounded to 171 (AB). Blue: 238 - 45.5 = 192.5,
        // rounded to 193 (C1).
        QTest::newRow("quarter") << 0.25 << 0xFFABABC1u;
    }
    void lerp() {
        QFETCH(double, t);
        QFETCH(uint, border);
        const AppColors mixed = AppColors::light().lerp(AppColors::dark(), t);
        QCOMPARE(mixed.border.rgba(), border);
        // Equal in both looks, so it must not drift at any t.
        QCOMPARE(mixed.successSolid, AppColors::light().successSolid);
        // The QML form takes any value.
        QCOMPARE(AppColors::light().lerp(QVariant::fromValue(AppColors::dark()), t), mixed);
    }

    // A value that holds no AppColors, or nothing at all, returns the colours unchanged, even at t
    // = 1, where a real partner would replace them.
    void lerpWithOtherValueKeepsThis() {
        const AppColors l = AppColors::light();
        QCOMPARE(l.lerp(QVariant(42), 0.5), l);
        QCOMPARE(l.lerp(QVariant(), 0.5), l);
        QCOMPARE(l.lerp(QVariant::fromValue(QColor(Qt::red)), 1.0), l);
    }

    void lerpKeepsAlpha() {
        AppColors a = AppColors::light();
        AppColors b = a;
        a.accent = QColor::fromRgba(0x00000000);
        b.accent = QColor::fromRgba(0xFFFFFFFF);
        // Alpha is mixed like the other channels: halfway from 0 to 255 is 127.5, rounded to 128
        // (80).
        QCOMPARE(a.lerp(b, 0.5).accent.rgba(), 0x80808080u);
    }
};

QTEST_GUILESS_MAIN(ThemeTest)
#include "ThemeTest.moc"
