// The profile page's texts and the nickname save, whose failure must end the
// saving state.
#include "features/profile/NicknameSaver.h"
#include "features/profile/ProfileText.h"

#include "core/config/Error.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QCoroTimer>

using dovrek::Error;
using dovrek::NicknameSaver;
using dovrek::ProfileText;

class ProfileTest : public QObject {
    Q_OBJECT

private slots:
    void mask_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");
        // Only the first group shows, whatever the shape.
        QTest::newRow("four parts") << "ABCD-1234-EFGH-5678"
                                    << "ABCD-****-****-****";
        // Each group after the first becomes four stars whatever its length, so the number of
        // groups can be seen but not their size: A-B-C-D-E keeps A and gets four masked groups.
        QTest::newRow("more parts") << "A-B-C-D-E"
                                    << "A-****-****-****-****";
        QTest::newRow("three parts") << "A-B-C"
                                     << "A-****-****";
        QTest::newRow("two parts") << "ABCD-1234"
                                   << "ABCD-****";
        // Without dashes the first four characters stay readable. KEY has only three and is hidden
        // entirely.
        QTest::newRow("no dashes") << "SECRETKEY"
                                   << "SECR****";
        QTest::newRow("short, no dashes") << "KEY"
                                          << "****";
        // This word is shown unmasked, although it has no dash either.
        QTest::newRow("free") << "FREE"
                              << "FREE";
    }
    void mask() {
        QFETCH(QString, key);
        QFETCH(QString, shown);
        QCOMPARE(ProfileText::mask(key), shown);
    }

    void avatarLetter_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::newRow("latin") << "dorj"
                               << "D";
        QTest::newRow("cyrillic") << "бат"
                                  << "Б";
        QTest::newRow("empty") << ""
                               << "?";
        // The four bytes encode one character that takes two QChars, and both must be kept. The x
        // also ends the last escape: a letter from a to f there would be read as part of \x80.
        QTest::newRow("outside the basic plane")
            << QString::fromUtf8("\xF0\x9D\x90\x80x") << QString::fromUtf8("\xF0\x9D\x90\x80");
    }
    void avatarLetter() {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        QCOMPARE(ProfileText::avatarLetter(name), letter);
    }

    void savingEndsEitherWay_data() {
        QTest::addColumn<QString>("failure");
        QTest::newRow("stored") << "";
        QTest::newRow("store fails") << "The secure store is locked";
    }
    void savingEndsEitherWay() {
        QFETCH(QString, failure);
        QStringList stored;
        // The store waits before it finishes, so save() returns with the work still under way and
        // saving() can be seen as true. The lambda captures by reference; failure and stored are
        // declared before saver and so outlive it.
        NicknameSaver saver([&](QString nickname) -> QCoro::Task<> {
            QTimer timer;
            timer.start(20);
            co_await timer;
            if (!failure.isEmpty())
                throw Error(Error::Kind::Storage, failure);
            stored << nickname;
        });
        QSignalSpy saved(&saver, &NicknameSaver::saved);
        QSignalSpy failed(&saver, &NicknameSaver::failed);

        QVERIFY(!saver.save(QStringLiteral("   "))); // blank: nothing to save
        QVERIFY(!saver.saving());
        QVERIFY(saver.save(QStringLiteral("  Bat  ")));
        QVERIFY(saver.saving());
        QVERIFY(!saver.save(QStringLiteral("Bold"))); // one at a time
        // Polling runs the event loop, without which the timer would not fire and the coroutine
        // would not resume.
        QTRY_VERIFY(!saver.saving());
        // One signal in total: the two refused calls add nothing to either count.
        QCOMPARE(saved.size(), failure.isEmpty() ? 1 : 0);
        QCOMPARE(failed.size(), failure.isEmpty() ? 0 : 1);
        if (!failure.isEmpty())
            QCOMPARE(failed.first().first().toString(), failure);
        // The name arrives trimmed, and the refused "Bold" is dropped, not queued for later.
        QCOMPARE(stored, failure.isEmpty() ? QStringList{QStringLiteral("Bat")} : QStringList());
    }
};

QTEST_MAIN(ProfileTest)
#include "ProfileTest.moc"
