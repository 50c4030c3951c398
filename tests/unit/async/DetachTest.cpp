/*
 * Runs coroutines that throw or succeed through detach() and checks what reaches the Qt log. Each
 * data row starts a task that notes that it began, may wait on a timer, and then throws one of
 * three kinds of exception or returns. A message handler installed around each row gathers all log
 * output in a global list, which must end up holding one warning, or nothing on success.
 */
#include "core/async/Detach.h"
#include "core/config/Error.h"

#include <QCoroTimer>
#include <QTest>

#include <stdexcept>

using namespace dovrek;
using namespace std::chrono_literals;

namespace {

struct Logged {
    QtMsgType type;
    QByteArray category;
    QString text;
};
// Global because qInstallMessageHandler takes a plain function pointer, which cannot carry
// captured state.
QList<Logged> g_logged;
QtMessageHandler g_previous = nullptr;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    g_logged.append({type, QByteArray(context.category), text});
}

// Throws what `kind` names, after a wait when `late` (the caller has moved on
// by then) or before the first suspension otherwise.
QCoro::Task<int> failing(QString kind, bool late, bool *started) {
    *started = true;
    if (late)
        co_await QCoro::sleepFor(5ms);
    if (kind == u"error")
        throw Error(Error::Kind::Connection, QStringLiteral("Нет связи с 127.0.0.1"));
    if (kind == u"std")
        throw std::runtime_error("disk full");
    if (kind == u"other")
        throw 42;
    co_return 1;
}

} // namespace

class DetachTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        g_logged.clear();
        // The replaced handler is kept so that cleanup() can put it back before the test framework
        // logs anything else.
        g_previous = qInstallMessageHandler(capture);
    }
    void cleanup() { qInstallMessageHandler(g_previous); }

    void logsWhatTheTaskThrows_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("late");
        QTest::addColumn<QString>("expected");
        const QString error =
            QStringLiteral("loading friends failed: ConnectionError Нет связи с 127.0.0.1");
        const QString standard =
            QStringLiteral("loading friends failed: std::runtime_error disk full");
        const QString other = QStringLiteral("loading friends failed with an unknown exception");
        QTest::newRow("typed error at once") << "error" << false << error;
        QTest::newRow("typed error later") << "error" << true << error;
        QTest::newRow("std::exception") << "std" << true << standard;
        QTest::newRow("anything else") << "other" << false << other;
        QTest::newRow("success at once") << "none" << false << QString();
        QTest::newRow("success later") << "none" << true << QString();
    }
    void logsWhatTheTaskThrows() {
        QFETCH(QString, kind);
        QFETCH(bool, late);
        QFETCH(QString, expected);

        bool started = false;
        detach(failing(kind, late, &started), "loading friends");
        QVERIFY(started); // it ran up to its first suspension before detach returned

        // The late rows resume only when the event loop fires their 5 ms timer, so the test has to
        // spin the loop; 50 ms leaves a wide margin.
        QTest::qWait(50);
        if (expected.isEmpty()) {
            QVERIFY(g_logged.isEmpty());
            return;
        }
        // Exactly one entry: a second report of the same failure would fail here, and first()
        // below needs a non-empty list.
        QCOMPARE(g_logged.size(), 1);
        QCOMPARE(g_logged.first().type, QtWarningMsg);
        QCOMPARE(g_logged.first().category, QByteArray("dovrek.async"));
        QCOMPARE(g_logged.first().text, expected);
    }
};

QTEST_GUILESS_MAIN(DetachTest)
#include "DetachTest.moc"
