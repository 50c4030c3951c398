/*
 * Checks that an InstallListener follows the installs of its one application through a real
 * DownloadNotifier. The notifier is given the fixture's run() coroutine as its installer, which
 * enters itself in m_runs and then idles until the test ends it or its token is cancelled. Tests
 * push progress or an ending through that map, let the event loop turn so that the coroutine can
 * react, and then look at the listener's phase and signals. init() builds a new notifier for each
 * test.
 */
#include "features/downloads/InstallListener.h"
#include "core/api/CancelToken.h"
#include "core/config/Error.h"
#include "features/downloads/DownloadJob.h"
#include "features/downloads/DownloadNotifier.h"

#include <QCoroTimer>
#include <QHash>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace dovrek;
using namespace std::chrono_literals;

namespace {

// One id fills the name and slug too, so a test needs to tell its installs apart by that id alone.
InstallRequest request(const QString &appId) {
    return {.appId = appId, .appName = appId, .slug = appId, .licenseKey = "K", .version = "1.0.0"};
}

} // namespace

// InstallListener over the real DownloadNotifier, with installs that run
// until the test ends them.
class InstallListenerTest : public QObject {
    Q_OBJECT

    struct Run {
        // Kept so that report() can send progress from outside the coroutine while it waits.
        DownloadManager::ProgressCallback onProgress;
        bool done = false;
        QString error;
    };
    // Holds an entry while the coroutine of that application is waiting, so contains() tells
    // whether an install is still running.
    QHash<QString, std::shared_ptr<Run>> m_runs;
    std::unique_ptr<DownloadNotifier> m_downloads;

    // The parameters are taken by value because the coroutine outlives the call that started it;
    // references could dangle after the first co_await.
    QCoro::Task<> run(InstallRequest request, DownloadManager::ProgressCallback onProgress,
                      std::shared_ptr<CancelToken> cancel) {
        auto script = std::make_shared<Run>();
        script->onProgress = onProgress;
        // Entered before the first progress report, so that code reacting to that report already
        // finds the run.
        m_runs.insert(request.appId, script);
        onProgress(DownloadProgress::at(InstallPhase::Fetching, 0.0));
        while (!script->done && !cancel->isCancelled())
            co_await QCoro::sleepFor(5ms);
        // Taken out before any of the three endings, so failed and cancelled runs leave no entry
        // either. The local pointer keeps the Run alive for the reads below.
        m_runs.remove(request.appId);
        // Tested first, so cancellation wins even if the test has also marked the run as done.
        if (cancel->isCancelled())
            throw Error(Error::Kind::Cancelled, QStringLiteral("Install cancelled"));
        if (!script->error.isEmpty())
            throw Error(Error::Kind::Http, script->error);
        onProgress(DownloadProgress::at(InstallPhase::Done, 1.0));
    }

    void report(const QString &appId, const DownloadProgress &progress) {
        // value() would return a null pointer for an unknown id, so the check has to come before
        // the dereference.
        QVERIFY(m_runs.contains(appId));
        m_runs.value(appId)->onProgress(progress);
    }
    // Only marks the run. The coroutine notices at its next 5 ms poll, which is why callers wait
    // with a QTRY_ macro afterwards. An empty error means success.
    void finish(const QString &appId, const QString &error = {}) {
        QVERIFY(m_runs.contains(appId));
        m_runs.value(appId)->error = error;
        m_runs.value(appId)->done = true;
    }

private slots:
    void init() {
        m_runs.clear();
        // Assigning the new notifier destroys the one of the previous test.
        m_downloads = std::make_unique<DownloadNotifier>(
            nullptr, [this](InstallRequest r, DownloadManager::ProgressCallback p,
                            std::shared_ptr<CancelToken> c) {
                return run(std::move(r), std::move(p), std::move(c));
            });
    }

    void followsEachJobOfItsAppAndClearsWhenItEnds() {
        InstallListener listener(m_downloads.get());
        InstallListener other(m_downloads.get());
        listener.setAppId(QStringLiteral("a"));
        other.setAppId(QStringLiteral("b"));
        // The spies are set up after setAppId(), so signals raised by choosing the application are
        // not counted.
        QSignalSpy jobs(&listener, &InstallListener::jobChanged);
        QSignalSpy progress(&listener, &InstallListener::progressChanged);
        QCOMPARE(listener.phase(), InstallPhase::Idle);
        QVERIFY(!listener.active());

        m_downloads->startInstall(request(QStringLiteral("a")));
        // Checked without waiting: the listener must have its job by the time startInstall()
        // returns.
        QVERIFY(listener.job());
        QVERIFY(listener.active());
        QCOMPARE(jobs.size(), 1);
        QTRY_COMPARE(listener.phase(), InstallPhase::Fetching);

        // Drops the signals of the start, so the count below covers the single report that
        // follows.
        progress.clear();
        report("a", DownloadProgress::at(InstallPhase::Downloading, 0.4, 3 << 20));
        QCOMPARE(progress.size(), 1);
        QCOMPARE(listener.phase(), InstallPhase::Downloading);
        QCOMPARE(listener.progress(), 0.4);
        QCOMPARE(listener.receivedBytes(), qint64(3 << 20));
        QVERIFY(listener.cancellable());
        // Another application's listener sees nothing of it.
        QVERIFY(!other.active());
        QCOMPARE(other.phase(), InstallPhase::Idle);

        // Created before finish(), so the signal cannot be missed.
        QSignalSpy finished(m_downloads.get(), &DownloadNotifier::installFinished);
        finish("a");
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!listener.job());
        QVERIFY(!listener.active());
        QCOMPARE(listener.phase(), InstallPhase::Idle);
        QCOMPARE(listener.progress(), 0.0);
        // With no job left there is nothing to cancel, and cancel() says so by returning false.
        QVERIFY(!listener.cancel());

        // The next install of the same application is followed again.
        m_downloads->startInstall(request(QStringLiteral("a")));
        QVERIFY(listener.job());
        finish("a");
        QTRY_VERIFY(!listener.active());
    }

    void listenerMadeDuringAnInstallFindsIt() {
        m_downloads->startInstall(request(QStringLiteral("late")));
        InstallListener listener(m_downloads.get());
        // The install began before this listener existed, so it saw no start signal; setting the
        // id has to look up the running job.
        listener.setAppId(QStringLiteral("late"));
        QVERIFY(listener.job());
        QTRY_COMPARE(listener.phase(), InstallPhase::Fetching);
        finish("late");
        QTRY_VERIFY(!listener.active());
    }

    void cancelCallsTheInstallOff() {
        InstallListener listener(m_downloads.get());
        listener.setAppId(QStringLiteral("c"));
        QSignalSpy failed(m_downloads.get(), &DownloadNotifier::installFailed);
        m_downloads->startInstall(request(QStringLiteral("c")));
        QTRY_COMPARE(listener.phase(), InstallPhase::Fetching);
        // True means that the request was taken. The install ends later, once run() sees the token
        // at its next poll.
        QVERIFY(listener.cancel());
        QTRY_COMPARE(failed.size(), 1);
        // The third signal argument carries the kind of the error, not the text "Install
        // cancelled" thrown by run().
        QCOMPARE(failed.first().at(2).toString(), QStringLiteral("Cancelled"));
        QVERIFY(!listener.active());
        QVERIFY(m_downloads->state().downloads().isEmpty());
    }

    void failureIsTheLastPhaseBeforeIdle() {
        InstallListener listener(m_downloads.get());
        listener.setAppId(QStringLiteral("f"));
        QList<InstallPhase::Phase> phases;
        // Records the phase inside the signal handler, because Failed may be gone again before a
        // polling check could see it.
        connect(&listener, &InstallListener::progressChanged, this,
                [&] { phases.append(listener.phase()); });
        m_downloads->startInstall(request(QStringLiteral("f")));
        QTRY_VERIFY(m_runs.contains(QStringLiteral("f")));
        finish("f", QStringLiteral("gone"));
        QTRY_VERIFY(!listener.active());
        // run() reports Fetching once and never reports Failed or Idle, so the other entries come
        // from the classes under test. The exact list also rules out a jump to Idle without
        // Failed.
        QCOMPARE(phases, (QList<InstallPhase::Phase>{InstallPhase::Fetching, InstallPhase::Fetching,
                                                     InstallPhase::Failed, InstallPhase::Idle}));
    }

    // "Бүгдийг шинэчлэх" starts every update at once: one already running
    // is joined, and a failure leaves the others running.
    void updatesStartTogether() {
        // The lookup answers at once with a default record, so the test needs no store.
        m_downloads->setRecordLookup(
            [](QString, QString) -> QCoro::Task<DownloadManager::StoreRecord> {
                co_return DownloadManager::StoreRecord{};
            });
        m_downloads->startInstall(request(QStringLiteral("u1")));
        // u1 must really be running before the batch starts, or the test would not cover joining
        // it.
        QTRY_VERIFY(m_runs.contains(QStringLiteral("u1")));
        InstallListener second(m_downloads.get());
        second.setAppId(QStringLiteral("u2"));
        m_downloads->startUpdates({request(QStringLiteral("u1")), request(QStringLiteral("u2")),
                                   request(QStringLiteral("u3"))});
        QTRY_VERIFY(m_runs.contains(QStringLiteral("u2")) && m_runs.contains(QStringLiteral("u3")));
        QVERIFY(second.active());
        QCOMPARE(second.phase(), InstallPhase::Fetching);
        // u1 was requested twice but is listed once, in its original place.
        QCOMPARE(m_downloads->list()->appIds(),
                 (QStringList{QStringLiteral("u1"), QStringLiteral("u2"), QStringLiteral("u3")}));
        finish("u2", QStringLiteral("gone"));
        QTRY_VERIFY(!second.active());
        // Still waiting in its loop, so the failure of u2 did not end its neighbour.
        QVERIFY(m_runs.contains(QStringLiteral("u3")));
        finish("u1");
        finish("u3");
        QTRY_VERIFY(m_downloads->state().downloads().isEmpty());
        // The failed install must have been counted out as well as the two that succeeded.
        QCOMPARE(m_downloads->activeCount(), 0);
    }
};

QTEST_GUILESS_MAIN(InstallListenerTest)
#include "InstallListenerTest.moc"
