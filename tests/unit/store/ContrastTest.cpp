// Text contrast of both looks against WCAG 2.1 AA: every text colour the
// screens use, against every background it is drawn on, with its ratio in
// the test's log. Body text needs 4.5:1; the focus ring and other control
// boundaries 3:1.
#include "shared/theme/AppColors.h"

#include <QTest>

#include <functional>

using namespace dovrek;

namespace {

constexpr double kBody = 4.5;
constexpr double kBoundary = 3.0;

// `fg` at `alpha` over `bg`, as a tinted badge or chip is drawn.
QColor over(const QColor &fg, double alpha, const QColor &bg) {
    const auto mix = [alpha](double f, double b) {
        return f * alpha + b * (1 - alpha);
    };
    return QColor::fromRgbF(float(mix(fg.redF(), bg.redF())), float(mix(fg.greenF(), bg.greenF())),
                            float(mix(fg.blueF(), bg.blueF())));
}

struct Pair {
    QString what;
    QColor fg;
    QColor bg;
    double bar;
};

QList<Pair> pairsOf(const AppColors &c) {
    QList<Pair> out;
    const QList<std::pair<QString, QColor>> surfaces{{"background", c.background},
                                                     {"surface", c.surface},
                                                     {"surfaceRaised", c.surfaceRaised},
                                                     {"surfaceHover", c.surfaceHover}};
    // Text slots, on every surface screens draw them on.
    const QList<std::pair<QString, QColor>> texts{{"textPrimary", c.textPrimary},
                                                  {"textSecondary", c.textSecondary},
                                                  {"success", c.success},
                                                  {"error", c.error},
                                                  {"accentText", c.accentText()}};
    for (const auto &[textName, text] : texts) {
        for (const auto &[surfaceName, surface] : surfaces)
            out << Pair{textName + " on " + surfaceName, text, surface, kBody};
    }
    // Labels of filled buttons, bubbles, bars and badges on their fills.
    const QList<std::pair<QString, QColor>> fills{{"accent", c.accent},
                                                  {"accentHover", c.accentHover},
                                                  {"successSolid", c.successSolid},
                                                  {"success", c.success},
                                                  {"error", c.error}};
    for (const auto &[fillName, fill] : fills)
        out << Pair{"label on " + fillName, c.onFill(fill), fill, kBody};
    // Status badges: the tint on itself at 15 % over a tile.
    for (const auto &[tintName, tint] :
         QList<std::pair<QString, QColor>>{{"success", c.success},
                                           {"accentText", c.accentText()},
                                           {"textSecondary", c.textSecondary}})
        out << Pair{tintName + " badge on surface", tint, over(tint, 0.15, c.surface), kBody};
    // A selected category pill: its label on the tint at 18 % over a surface.
    out << Pair{"textPrimary on selected pill", c.textPrimary, over(c.accent, 0.18, c.surface),
                kBody};
    // A disabled primary button.
    out << Pair{"textSecondary on disabled button", c.textSecondary, c.surfaceRaised, kBody};
    // The focus ring, and the edges of text fields, outlined buttons, pills
    // and the rating picker's empty stars, against what is around the control.
    for (const auto &[surfaceName, surface] : surfaces) {
        out << Pair{"focus ring on " + surfaceName, c.accent, surface, kBoundary};
        out << Pair{"control edge on " + surfaceName, c.controlEdge(), surface, kBoundary};
    }
    return out;
}

} // namespace

class ContrastTest : public QObject {
    Q_OBJECT
private slots:
    void meetsAA_data() {
        QTest::addColumn<QColor>("fg");
        QTest::addColumn<QColor>("bg");
        QTest::addColumn<double>("bar");
        for (const auto &[look, colors] :
             {std::pair<const char *, AppColors>{"light", AppColors::light()},
              std::pair<const char *, AppColors>{"dark", AppColors::dark()}}) {
            for (const Pair &p : pairsOf(colors)) {
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(look, p.what)))
                    << p.fg << p.bg << p.bar;
            }
        }
    }
    void meetsAA() {
        QFETCH(QColor, fg);
        QFETCH(QColor, bg);
        QFETCH(double, bar);
        const double ratio = AppColors::contrast(fg, bg);
        // The log's line names the pair (the data tag); this gives the colours.
        qInfo("%s on %s: %.2f:1 (bar %.1f:1)", qPrintable(fg.name()), qPrintable(bg.name()),
              ratio, bar);
        QVERIFY2(ratio >= bar, qPrintable(QStringLiteral("%1:1").arg(ratio, 0, 'f', 2)));
    }

    void ratioRule() {
        QCOMPARE(AppColors::contrast(Qt::white, Qt::black), 21.0);
        QCOMPARE(AppColors::contrast(Qt::red, Qt::red), 1.0);
        // The label on a fill is whichever of white and the darkest slot reads better.
        const AppColors dark = AppColors::dark();
        QCOMPARE(dark.onFill(dark.successSolid), QColor(Qt::white));
        QCOMPARE(dark.onFill(dark.success), dark.background);
        // A border that already reads at 3:1 is the control edge itself.
        AppColors strong = AppColors::light();
        strong.border = strong.textSecondary;
        QCOMPARE(strong.controlEdge(), strong.textSecondary);
        QVERIFY(AppColors::light().controlEdge() != AppColors::light().border);
    }
};

QTEST_GUILESS_MAIN(ContrastTest)
#include "ContrastTest.moc"
