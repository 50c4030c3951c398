// The spinner's arc as painted into its texture: three quarters of a ring,
// open at the top right, sharp at any pixel ratio.
#include "shared/widgets/SpinnerArc.h"

#include <QImage>
#include <QTest>

#include <cmath>

using namespace dovrek;

namespace {

// The pixel on the ring's middle line at `degrees` (0 at three o'clock,
// counted clockwise as on screen), in device pixels.
QRgb onRing(const QImage &image, qreal side, qreal lineWidth, qreal degrees) {
    const qreal dpr = image.devicePixelRatio();
    const qreal radius = side / 2 - lineWidth;
    const qreal a = qDegreesToRadians(degrees);
    const QPointF p(side / 2 + radius * std::cos(a), side / 2 + radius * std::sin(a));
    return image.pixel(int(p.x() * dpr), int(p.y() * dpr));
}

} // namespace

class SpinnerArcTest : public QObject {
    Q_OBJECT
private slots:
    void threeQuartersOpenAtTheTopRight_data() {
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("1.5x") << 1.5;
        QTest::newRow("2x") << 2.0;
    }
    void threeQuartersOpenAtTheTopRight() {
        QFETCH(qreal, dpr);
        const QColor accent(0x63, 0x66, 0xF1);
        const QImage image = SpinnerArc::paintArc(accent, 3.2, QSizeF(32, 32), dpr);
        QCOMPARE(image.size(), QSize(int(std::ceil(32 * dpr)), int(std::ceil(32 * dpr))));
        // Drawn clockwise from three o'clock: six, nine and twelve are on it.
        for (const qreal degrees : {45.0, 90.0, 180.0, 225.0}) {
            const QRgb pixel = onRing(image, 32, 3.2, degrees);
            QVERIFY2(qAlpha(pixel) == 255 && qBlue(pixel) == accent.blue(),
                     qPrintable(QString::number(degrees)));
        }
        // The gap between twelve and three, and the middle, stay clear.
        QCOMPARE(qAlpha(onRing(image, 32, 3.2, 315)), 0);
        QCOMPARE(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 0);
    }

    // An item too small for its line paints nothing rather than failing.
    void tooSmallForTheLine() {
        const QImage image = SpinnerArc::paintArc(Qt::red, 10, QSizeF(8, 8), 1);
        QCOMPARE(image.size(), QSize(8, 8));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                QCOMPARE(qAlpha(image.pixel(x, y)), 0);
    }
};

QTEST_MAIN(SpinnerArcTest)
#include "SpinnerArcTest.moc"
