// The theme choice in the secure store: dark by default, a toggle is stored,
// the stored choice comes back at the next start, and the colours follow.
#include "AwaitTask.h"

#include "core/storage/SecureStorage.h"
#include "shared/theme/AppTheme.h"
#include "shared/theme/ThemeModeNotifier.h"

#include <QSignalSpy>
#include <QTest>

using namespace dovrek;
using namespace dovrek::test;

class ThemeModeTest : public QObject {
    Q_OBJECT
    SecureStorage m_storage;

private slots:
    void init() { awaitTask(m_storage.clearAll()); }

    void toggleIsStoredAndRestored() {
        // Nothing is stored after init(), so the load ends with the dark default.
        ThemeModeNotifier first(&m_storage);
        awaitTask(first.load());
        QVERIFY(first.isDark());
        first.toggle();
        QVERIFY(!first.isDark());
        // toggle() changes the state at once, but the write may finish later, so the store is
        // polled until it holds "light".
        QTRY_COMPARE(awaitTask(m_storage.getThemeMode()), std::optional<QString>("light"));

        // load() is not called here: the constructor alone must start the read. The spy is
        // attached before the event loop runs again, so it catches the single change from dark to
        // light.
        ThemeModeNotifier restarted(&m_storage);
        QVERIFY(restarted.isDark()); // dark until the stored choice has been read
        QSignalSpy changed(&restarted, &ThemeModeNotifier::stateChanged);
        QTRY_VERIFY(!restarted.isDark());
        QCOMPARE(changed.size(), 1);
    }

    void storedValues_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << "light" << false;
        QTest::newRow("dark") << "dark" << true;
        // Only the exact text "light" selects the light look; a different case or an empty string
        // gives dark.
        QTest::newRow("other") << "Light" << true;
        QTest::newRow("empty") << "" << true;
    }
    void storedValues() {
        QFETCH(QString, stored);
        QFETCH(bool, dark);
        awaitTask(m_storage.saveThemeMode(stored));
        ThemeModeNotifier mode(&m_storage);
        awaitTask(mode.load());
        QCOMPARE(mode.isDark(), dark);
    }

    void colorsAnimateToTheNewLook() {
        ThemeModeNotifier mode(&m_storage);
        awaitTask(mode.load());
        AppTheme theme(&mode);
        QCOMPARE(theme.colors(), AppColors::dark());
        mode.toggle();
        // isDark() follows the toggle immediately, while the colours take some time to arrive,
        // hence the polling.
        QVERIFY(!theme.isDark());
        QTRY_COMPARE(theme.colors(), AppColors::light());
    }
};

QTEST_GUILESS_MAIN(ThemeModeTest)
#include "ThemeModeTest.moc"
