// The contact panel's rules, with a real database file and a scripted
// friends list in place of the backend.
#include "AwaitTask.h"

#include "app/contacts/ChatPanelState.h"
#include "app/contacts/ContactList.h"
#include "app/contacts/FriendsBackend.h"

#include "core/config/Error.h"
#include "core/db/AppDatabase.h"
#include "core/db/SqliteConnection.h"
#include "shared/providers/ProcessCell.h"
#include "shared/providers/WindowModeProvider.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace dovrek;

namespace {

OnlineUser user(const QString &id, const QString &name, bool online) {
    OnlineUser u;
    u.id = id;
    u.displayName = name;
    u.email = id + QStringLiteral("@example.com");
    u.isOnline = online;
    u.friendStatus = QStringLiteral("friend");
    return u;
}

// The last field is the same for each peer, so peers in these tests differ by name and address
// alone.
Peer peer(const QString &name, const QString &address) {
    return Peer{name, address, 54321};
}

// Answers the panel from plain members. A test changes list and fail between loads to script the
// next answer, and reads removed and opened afterwards to see what the panel asked for.
class ScriptedFriends : public FriendsBackend {
public:
    ScriptedFriends(AppDatabase *db, QObject *parent)
        : FriendsBackend(parent)
        , m_db(db) {}

    QList<OnlineUser> list;
    bool fail = false;
    // Ids passed to removeFriend, noted before it throws, so a refused removal can still be
    // checked.
    QStringList removed;
    QList<OnlineUser> opened;

    // Both fail and list are read after the delay, so a change made while a load is under way
    // shows in that load's answer. The delay also leaves time to see the panel in its loading
    // state.
    QCoro::Task<QList<OnlineUser>> friends() override {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20)); // an answer takes a while
        if (fail)
            throw Error(Error::Kind::Connection, QStringLiteral("offline"));
        // The unnamed copy is what gets moved out, so list still holds its friends for the next
        // load.
        co_return QList<OnlineUser>(list); // QCoro 0.8 moves from an lvalue given to co_return
    }
    QCoro::Task<> removeFriend(QString userId) override {
        removed << userId;
        throw Error(Error::Kind::Http, QStringLiteral("404")); // local removal goes on
        // Never reached, but a function is a coroutine only if it contains a co_ keyword. Without
        // this line the exception would leave the call itself rather than be kept in the task
        // until it is awaited.
        co_return;
    }
    // The panel's cache is the test's own database, so rows written by either are seen by the
    // other.
    AppDatabase *database() override { return m_db; }
    void openChat(const OnlineUser &u) override { opened << u; }

private:
    AppDatabase *m_db;
};

// The name is the id in capitals, so "old" becomes "OLD". Tests that also list the friend use that
// same name, so cache and backend agree on it.
CachedContactsCompanion cacheRow(const QString &id, bool online, const QDateTime &seen) {
    CachedContactsCompanion row;
    row.userId = id;
    row.displayName = id.toUpper();
    row.email = id + QStringLiteral("@example.com");
    row.avatarUrl = std::nullopt;
    row.isOnline = online;
    row.lastSeenAt = seen;
    return row;
}

// The contacts as shown, each as its section's title and its name.
QStringList names(const ContactFilterModel *rows) {
    // Reads through the filter model, so order and hidden rows come out as a view would get them.
    QStringList out;
    for (int row = 0; row < rows->rowCount(); ++row) {
        const QModelIndex i = rows->index(row, 0);
        // The row's kind is the key to its section title. As titles carry counts, as in "ONLINE ·
        // 1", comparing these strings checks the counts along with the rows.
        out << rows->sectionTitles().value(i.data(ContactModel::KindRole).toString()).toString() +
                   QLatin1Char('|') + i.data(ContactModel::NameRole).toString();
    }
    return out;
}

} // namespace

// Each test runs between init() and cleanup() with a new database file, friends list and provider,
// so nothing cached by one test reaches the next.
class ChatPanelStateTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<AppDatabase> m_db;
    ScriptedFriends *m_friends = nullptr;
    WindowModeProvider *m_cells = nullptr;
    // Names the current file: the first test uses 1.db, the second 2.db. A test that needs a
    // second connection rebuilds the path from this number.
    int m_files = 0;

private slots:
    // The database comes first because ScriptedFriends keeps a bare pointer to it. Both overrides
    // must be in place before a test creates its ChatPanelState, which is why the panels are
    // locals of the tests and not made here.
    void init() {
        m_db = std::make_unique<AppDatabase>(m_dir.filePath(QString::number(++m_files) + ".db"));
        m_friends = new ScriptedFriends(m_db.get(), this);
        ProcessCell<FriendsBackend>::override(m_friends);
        m_cells = new WindowModeProvider(this);
        ProcessCell<WindowModeProvider>::override(m_cells);
    }

    // The friends list goes before the database it points to. Both objects have this test object
    // as parent, but that outlives the single tests, so they are deleted by hand.
    void cleanup() {
        delete m_friends;
        delete m_cells;
        m_db.reset();
    }

    void listRules_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("rows");
        // Bat is on the LAN and a friend as "BAT": listed once, as the peer.
        QTest::newRow("no filter") << QString()
                                   << QStringList{"LAN|Bat", "LAN|Сараа", "ONLINE · 1|Дорж",
                                                  "OFFLINE · 2|Болд", "OFFLINE · 2|Туяа"};
        // The filter is a Cyrillic capital О and matches the small о inside Дорж and Болд. Туяа
        // drops out, so the offline title counts 1 instead of 2: titles count the rows left after
        // filtering.
        QTest::newRow("anywhere, any case")
            << "О" << QStringList{"ONLINE · 1|Дорж", "OFFLINE · 1|Болд"};
        // The filter also fits the friend "BAT", who must not reappear just because a filter is
        // on.
        QTest::newRow("peer name hides the friend even when filtered")
            << "bat" << QStringList{"LAN|Bat"};
        QTest::newRow("nothing") << "zz" << QStringList{};
    }

    // Three of the four friends remain after "BAT" is folded into the peer "Bat": one online and
    // two offline, which gives the counts in the unfiltered row.
    void listRules() {
        QFETCH(QString, filter);
        QFETCH(QStringList, rows);
        m_friends->list = {user("1", "BAT", true), user("2", "Дорж", true),
                           user("3", "Болд", false), user("4", "Туяа", false)};
        m_cells->setLanPeers({peer("Bat", "10.0.0.2"), peer("Сараа", "10.0.0.3")});
        ChatPanelState panel;
        // The panel starts loading when it is created, so the test waits for the answer before it
        // filters.
        QTRY_VERIFY(!panel.loading());
        panel.setFilter(filter);
        QCOMPARE(names(panel.model()), rows);
    }

    void spinnerOnlyWhileNothingIsKnown() {
        m_friends->fail = true;
        ChatPanelState panel;
        // Checked before the event loop runs again, so no answer can have arrived yet.
        QVERIFY(panel.showSpinner());
        // A failed load ends the spinner and shows the empty list.
        QTRY_VERIFY(!panel.loading());
        QVERIFY(!panel.showSpinner());
        QCOMPARE(panel.model()->rowCount(), 0);

        // The next load works; a failure after it keeps the list.
        m_friends->fail = false;
        m_friends->list = {user("1", "Дорж", true)};
        test::awaitTask(panel.loadNetFriends());
        QCOMPARE(names(panel.model()), QStringList{"ONLINE · 1|Дорж"});
        m_friends->fail = true;
        // This load fails like the first one, but now there is a list to keep, so the earlier row
        // stays instead of an empty panel.
        test::awaitTask(panel.loadNetFriends());
        QCOMPARE(names(panel.model()), QStringList{"ONLINE · 1|Дорж"});
    }

    // The 20-second refresh and a LAN announcement that change nothing on
    // screen leave the list's model alone (a new one scrolls it to the top).
    void unchangedRefreshKeepsTheRows() {
        m_friends->list = {user("1", "Дорж", true), user("2", "Болд", false)};
        m_cells->setLanPeers({peer("Bat", "10.0.0.2")});
        ChatPanelState panel;
        // The first load fills the model. The spies are attached after it, so their counts start
        // at zero.
        QTRY_VERIFY(!panel.loading());
        QSignalSpy announced(&panel, &ChatPanelState::rowsChanged);
        QAbstractItemModel *rows = panel.model();
        // A QSignalSpy can be neither copied nor moved, so the vector holds pointers.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        // The order here is the order of the numbers in counts(), with dataChanged last. The
        // signatures must match the model's signals exactly, as a spy on an unknown signal records
        // nothing and would pass the zero checks.
        for (const char *signal : {SIGNAL(modelReset()), SIGNAL(layoutChanged()),
                                   SIGNAL(rowsInserted(QModelIndex, int, int)),
                                   SIGNAL(rowsRemoved(QModelIndex, int, int)),
                                   SIGNAL(rowsMoved(QModelIndex, int, int, QModelIndex, int)),
                                   SIGNAL(dataChanged(QModelIndex, QModelIndex, QList<int>))})
            spies.push_back(std::make_unique<QSignalSpy>(rows, signal));
        const auto counts = [&spies] {
            QList<int> out;
            for (const auto &spy : spies)
                out << int(spy->size());
            return out;
        };
        test::awaitTask(panel.loadNetFriends());
        m_cells->setLanPeers({peer("Bat", "10.0.0.2")});
        QCOMPARE(announced.size(), 0);
        QCOMPARE(counts(), (QList<int>{0, 0, 0, 0, 0, 0}));

        // A renamed friend is one row changed in place.
        m_friends->list[0].displayName = QStringLiteral("Доржоо");
        test::awaitTask(panel.loadNetFriends());
        QCOMPARE(counts(), (QList<int>{0, 0, 0, 0, 0, 1}));
        m_friends->list[0].displayName = QStringLiteral("Дорж");
        test::awaitTask(panel.loadNetFriends());
        // The name was changed and changed back, so the announcements of both are dropped and the
        // next step is counted alone.
        announced.clear();

        // Болд moves from the offline section to the online one. Its title goes from 1 to 2, and
        // the panel announces the whole change once.
        m_friends->list[1].isOnline = true;
        test::awaitTask(panel.loadNetFriends());
        QCOMPARE(announced.size(), 1);
        QCOMPARE(names(panel.model()),
                 (QStringList{"LAN|Bat", "ONLINE · 2|Дорж", "ONLINE · 2|Болд"}));
    }

    void cacheKeepsLastSeen() {
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime longAgo = now.addDays(-20);
        // The cache says online 20 days ago while the backend now says offline, so the refresh
        // must change the flag without touching the time.
        test::awaitTask(m_db->upsertContact(cacheRow("cached", true, longAgo)));
        m_friends->list = {user("cached", "Cached", false), user("new", "New", false),
                           user("on", "On", true)};
        ChatPanelState panel;
        QTRY_VERIFY(!panel.loading());
        const auto cached = test::awaitTask(m_db->getCachedContact("cached"));
        const auto fresh = test::awaitTask(m_db->getCachedContact("new"));
        const auto on = test::awaitTask(m_db->getCachedContact("on"));
        // The three reads return optionals, so this check must come before they are dereferenced.
        QVERIFY(cached && fresh && on);
        // Offline: the last sighting stays; never cached: now; online: now.
        QCOMPARE(cached->lastSeenAt.toSecsSinceEpoch(), longAgo.toSecsSinceEpoch());
        QVERIFY(!cached->isOnline);
        QVERIFY(qAbs(fresh->lastSeenAt.secsTo(now)) < 5);
        QVERIFY(qAbs(on->lastSeenAt.secsTo(now)) < 5);
        QVERIFY(on->isOnline);
    }

    // A refresh writes what changed and nothing else: an unchanged list of
    // 2,000 friends leaves the file alone (another connection's data_version
    // moves with every commit made by someone else).
    void refreshWritesOnlyChangedFriends() {
        // Multiples of three are online: f0 and f3 are, f4 and f5 are not. The changes further
        // down rely on this.
        for (int i = 0; i < 2000; ++i)
            m_friends->list.append(
                user(QStringLiteral("f%1").arg(i), QStringLiteral("Friend %1").arg(i), i % 3 == 0));
        ChatPanelState panel;
        // The first load has 2,000 rows to write, so it gets more time than the default wait.
        QTRY_VERIFY_WITH_TIMEOUT(!panel.loading(), 20'000);
        QCOMPARE(test::awaitTask(m_db->getAllCachedContacts()).size(), 2000);

        // data_version ignores commits made on the connection that asks, so it has to be read on a
        // connection other than the one the panel writes through.
        SqliteConnection observer;
        observer.open(m_dir.filePath(QString::number(m_files) + ".db"), std::chrono::seconds(5));
        const auto version = [&observer] {
            SqliteStatement statement = observer.prepare(QStringLiteral("PRAGMA data_version;"));
            statement.step();
            return statement.integer(0);
        };
        const qint64 before = version();
        QElapsedTimer timer;
        timer.start();
        test::awaitTask(panel.loadNetFriends());
        qInfo("unchanged refresh of 2,000 friends: %lld ms", timer.elapsed());
        QCOMPARE(version(), before);

        // One friend renamed, one come online: those rows change, and an
        // online friend's recent sighting is not written again.
        m_friends->list[5].displayName = QStringLiteral("Renamed");
        m_friends->list[4].isOnline = true;
        const QDateTime seen = test::awaitTask(m_db->getCachedContact("f0"))->lastSeenAt;
        // Times are stored in whole seconds. A wait of more than one second ensures that a
        // rewritten sighting of f0, who is online and unchanged, would differ from the one read
        // before.
        QTest::qWait(1100);
        test::awaitTask(panel.loadNetFriends());
        QVERIFY(version() != before);
        QCOMPARE(test::awaitTask(m_db->getCachedContact("f5"))->displayName,
                 QStringLiteral("Renamed"));
        QVERIFY(test::awaitTask(m_db->getCachedContact("f4"))->isOnline);
        QCOMPARE(test::awaitTask(m_db->getCachedContact("f0"))->lastSeenAt, seen);
    }

    // Days since the last sighting decide: 16 is stale and 14 is not, so the limit lies between
    // them. A contact cached as online is not offered even after 30 days.
    void staleFriendsOfferedOncePerPanel() {
        const QDateTime now = QDateTime::currentDateTime();
        test::awaitTask(m_db->upsertContact(cacheRow("old", false, now.addDays(-16))));
        test::awaitTask(m_db->upsertContact(cacheRow("recent", false, now.addDays(-14))));
        test::awaitTask(m_db->upsertContact(cacheRow("online", true, now.addDays(-30))));
        m_friends->list = {user("old", "OLD", false), user("recent", "RECENT", false)};

        {
            ChatPanelState panel;
            QSignalSpy finished(&panel, &ChatPanelState::staleCheckFinished);
            // Called without waiting for the first load, so the offer is polled for below.
            panel.checkStaleContacts();
            QTRY_COMPARE(panel.staleContact().value("userId").toString(), QStringLiteral("old"));
            QCOMPARE(panel.staleContact().value("displayName").toString(), QStringLiteral("OLD"));
            panel.answerStale(false); // "Хадгалах"
            QTRY_COMPARE(finished.count(), 1);
            QVERIFY(panel.staleContact().isEmpty());
            panel.checkStaleContacts(); // once per panel
            // Nothing signals that a check was skipped, so the test gives a wrong offer time to
            // appear.
            QTest::qWait(50);
            QVERIFY(panel.staleContact().isEmpty());
            QVERIFY(test::awaitTask(m_db->getCachedContact("old")));
        }

        // The next panel asks again; "Устгах" removes, even when the
        // backend's removal fails.
        ChatPanelState panel;
        QTRY_VERIFY(!panel.loading());
        QCOMPARE(names(panel.model()).size(), 2);
        QSignalSpy finished(&panel, &ChatPanelState::staleCheckFinished);
        panel.checkStaleContacts();
        QTRY_COMPARE(panel.staleContact().value("userId").toString(), QStringLiteral("old"));
        // The scripted removal throws after noting the id. The cached row and the shown row must
        // go all the same, while the contacts that were not offered stay in the cache.
        panel.answerStale(true);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(m_friends->removed, QStringList{"old"});
        QVERIFY(!test::awaitTask(m_db->getCachedContact("old")));
        QVERIFY(test::awaitTask(m_db->getCachedContact("recent")));
        QVERIFY(test::awaitTask(m_db->getCachedContact("online")));
        QCOMPARE(names(panel.model()), QStringList{"OFFLINE · 1|RECENT"});
    }

    // Rows count through the sections from the top: 0 is the peer Bat, 1 is Дорж and 2 is Болд. A
    // peer becomes the active LAN peer, while a friend is passed to openChat.
    void rowsActivate() {
        m_friends->list = {user("1", "Дорж", true), user("2", "Болд", false)};
        m_cells->setLanPeers({peer("Bat", "10.0.0.2")});
        ChatPanelState panel;
        QTRY_VERIFY(!panel.loading());
        panel.activate(0);
        QCOMPARE(m_cells->activeLanPeer()->address, QStringLiteral("10.0.0.2"));
        panel.activate(2);
        QCOMPARE(m_friends->opened.size(), 1);
        QCOMPARE(m_friends->opened.at(0).id, QStringLiteral("2"));
        panel.activate(7); // past the end: nothing
        QCOMPARE(m_friends->opened.size(), 1);
    }

    // The request is a counter that goes up by one for each accepted scan, so a dropped request
    // shows as the number staying at 1.
    void scanRequestWhileScanningIsDropped() {
        ChatPanelState panel;
        panel.requestScan();
        QCOMPARE(m_cells->lanScanRequest(), 1);
        m_cells->setLanDiscovering(true);
        panel.requestScan();
        QCOMPARE(m_cells->lanScanRequest(), 1);
    }

    // Slash, question mark, equals sign and hash are percent-encoded, so "/" becomes "%2F" and the
    // id cannot add segments, a query or a fragment. Dots need no encoding in a path and stay.
    void unsafeIdsStayOneSegment() {
        QCOMPARE(FriendsBackend::friendPath(QStringLiteral("../users/5?x=1#y")),
                 QStringLiteral("/friends/..%2Fusers%2F5%3Fx%3D1%23y"));
    }
};

// Starts a QCoreApplication without a GUI, which supplies the event loop that the timers and
// coroutines need.
QTEST_GUILESS_MAIN(ChatPanelStateTest)
#include "ChatPanelStateTest.moc"
