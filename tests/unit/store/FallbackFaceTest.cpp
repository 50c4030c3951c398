// The bundled face standing in for the theme's family where that is missing
// (here and under wine: neither has Segoe UI).
#include "shared/theme/FallbackFace.h"
#include "shared/theme/AppTheme.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace dovrek;

// The slots run in declared order and font substitutes are shared by the whole process, so the
// check that nothing changed must come before the one that installs the face.
class FallbackFaceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A skip in initTestCase skips the other slots as well.
        if (QFontDatabase::hasFamily(AppTheme::kBaseFamily))
            QSKIP("this system has Segoe UI: no fallback is wanted");
    }

    void noFontsNoChange() {
        QTemporaryDir empty;
        // An empty directory and a missing one both give an empty result and leave the substitutes
        // alone.
        QCOMPARE(installFallbackFace(empty.path()), QString());
        QCOMPARE(installFallbackFace(empty.path() + QStringLiteral("/missing")), QString());
        QVERIFY(QFont::substitutes(AppTheme::kBaseFamily).isEmpty());
    }

    void bundledFaceStandsIn() {
        const QString source = qEnvironmentVariable(
            "DOVREK_NOTO_DIR", QStringLiteral("/usr/share/fonts/truetype/noto"));
        QTemporaryDir dir;
        for (const char *face : {"NotoSans-Regular.ttf", "NotoSans-Bold.ttf"}) {
            const QString name = QLatin1String(face);
            QVERIFY2(QFile::copy(source + QLatin1Char('/') + name, dir.filePath(name)), face);
        }
        QCOMPARE(installFallbackFace(dir.path()), QStringLiteral("Noto Sans"));
        // Qt keeps substitutes in lower case.
        QCOMPARE(QFont::substitute(AppTheme::kBaseFamily), QStringLiteral("noto sans"));
        // QFontInfo reports the font really used, while QFont would only repeat the requested
        // family. Comparing the weight as well checks the match for each style.
        for (const QFont &style : {AppTheme::dark().bodyMedium, AppTheme::dark().displaySmall}) {
            const QFontInfo used(style);
            QCOMPARE(used.family(), QStringLiteral("Noto Sans"));
            QCOMPARE(used.bold(), style.bold());
        }
    }
};

// The font database needs a GUI application, so the guiless main will not do.
QTEST_MAIN(FallbackFaceTest)
#include "FallbackFaceTest.moc"
