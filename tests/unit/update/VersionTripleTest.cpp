/*
 * Checks how version text becomes three 64-bit numbers and how two versions are compared. The
 * parse table covers odd input, which gives zeros instead of an error, and the isNewer table
 * covers ordering on texts that go through the same kind of clean-up. Both tables feed the slot of
 * the same name, one call per row.
 */
#include "features/update/VersionTriple.h"

#include <QTest>

using namespace dovrek;

class VersionTripleTest : public QObject {
    Q_OBJECT
private slots:
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("major");
        QTest::addColumn<qint64>("minor");
        QTest::addColumn<qint64>("patch");
        // The LL suffix gives the literals the column type, qint64; Qt Test checks the type when a
        // row is filled.
        QTest::newRow("plain") << "1.2.3" << 1LL << 2LL << 3LL;
        QTest::newRow("prefix letter") << "V2" << 2LL << 0LL << 0LL;
        QTest::newRow("two pieces") << "1.2" << 1LL << 2LL << 0LL;
        QTest::newRow("empty") << "" << 0LL << 0LL << 0LL;
        QTest::newRow("empty middle piece") << "1..3" << 1LL << 0LL << 3LL;
        QTest::newRow("fourth piece ignored") << "1.2.3.4" << 1LL << 2LL << 3LL;
        // Everything but digits and points is removed first, leaving "1.2.34", so the 4 of beta4
        // joins the patch number.
        QTest::newRow("letters removed before split") << "1.2.3-beta4" << 1LL << 2LL << 34LL;
        // A piece that does not fit becomes 0 by itself; the pieces after it are still read.
        QTest::newRow("too big for 64 bits") << "99999999999999999999.1.2" << 0LL << 1LL << 2LL;
        QTest::newRow("largest 64-bit")
            << "9223372036854775807.0.0" << 9223372036854775807LL << 0LL << 0LL;
        QTest::newRow("only points") << "..." << 0LL << 0LL << 0LL;
        // U+0663 is a digit in Unicode but not in ASCII. Dropping it leaves "1..5", whose empty
        // middle piece is 0.
        QTest::newRow("non-ASCII digits dropped")
            << QStringLiteral("1.\u0663.5") << 1LL << 0LL << 5LL;
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(qint64, major);
        QFETCH(qint64, minor);
        QFETCH(qint64, patch);
        // The outer parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE(VersionTriple::parse(text), (VersionTriple{major, minor, patch}));
    }

    void isNewer_data() {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        // The first piece that differs decides, compared as a number: 10 is above 9, although "10"
        // sorts before "9" as text.
        QTest::newRow("minor 10 beats 9") << "1.10.0"
                                          << "1.9.9" << true;
        QTest::newRow("missing patch is 0") << "1.0.0"
                                            << "1.0" << false;
        QTest::newRow("numeric, not textual") << "2.0.0"
                                              << "10.0.0" << false;
        // The comparison is strict, so the version already in use is not offered as newer.
        QTest::newRow("equal") << "1.4.0"
                               << "1.4.0" << false;
        QTest::newRow("older") << "1.3.9"
                               << "1.4.0" << false;
        QTest::newRow("patch decides") << "1.4.1"
                                       << "1.4.0" << true;
        QTest::newRow("major decides over minor") << "2.0.0"
                                                  << "1.99.99" << true;
        QTest::newRow("prefixed") << "v1.5.0"
                                  << "1.4.0" << true;
    }
    void isNewer() {
        QFETCH(QString, candidate);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(VersionTriple::isNewer(candidate, current), newer);
    }
};

QTEST_GUILESS_MAIN(VersionTripleTest)
#include "VersionTripleTest.moc"
