/*
 * Runs SecureStorage against the store that this process and a second one share. A single storage
 * object serves the whole class, and init() empties the store before each test, so no test depends
 * on what another one left. The cross-process tests start the peer program named by
 * DOVREK_STORAGE_PEER and judge it by its exit code and output. The last test gives the peer an
 * environment without a reachable session bus and expects an error instead of a fallback to files.
 */
#include "core/config/Error.h"
#include "core/storage/SecureStorage.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace dovrek;

class TestSecureStorage : public QObject {
    Q_OBJECT

private:
    SecureStorage m_storage;

    static QString peerPath() { return qEnvironmentVariable("DOVREK_STORAGE_PEER"); }

    // A failed QVERIFY2 returns from this helper only. The calling test then carries on to its own
    // check of the exit code.
    static void runPeer(QProcess &peer, const QStringList &args) {
        peer.start(peerPath(), args);
        QVERIFY2(peer.waitForFinished(30'000), "peer process did not finish");
    }

    // Fills what the getters read: both tokens, the four user fields, the nickname and the theme.
    // Two values are Cyrillic, so a lossy text conversion on the way in or out would show up.
    QCoro::Task<void> fillAllEntries() {
        co_await m_storage.saveTokens(QStringLiteral("acc-1"), QStringLiteral("ref-1"));
        co_await m_storage.saveUser(QStringLiteral("u1"), QStringLiteral("a@b.mn"),
                                    QStringLiteral("Бат"), QStringLiteral("user"));
        co_await m_storage.saveNickname(QStringLiteral("Батаа"));
        co_await m_storage.saveThemeMode(QStringLiteral("dark"));
    }

private slots:
    // The store outlives the process, so entries from an earlier run are removed here as well.
    void init() { QCoro::waitFor(m_storage.clearAll()); }

    void emptyStoreReadsAsNone() {
        QCOMPARE(QCoro::waitFor(m_storage.getAccessToken()), std::nullopt);
        QCOMPARE(QCoro::waitFor(m_storage.getRefreshToken()), std::nullopt);
        QCOMPARE(QCoro::waitFor(m_storage.getNickname()), std::nullopt);
        QCOMPARE(QCoro::waitFor(m_storage.getThemeMode()), std::nullopt);

        // The map has its four keys even when nothing is stored, with null values. QVariantMap
        // sorts by key, hence the alphabetical list.
        const QVariantMap user = QCoro::waitFor(m_storage.getUser()).toVariantMap();
        QCOMPARE(user.keys(), (QStringList{"displayName", "email", "id", "role"}));
        for (const QVariant &v : user)
            QVERIFY(v.isNull());
    }

    void roundTrips() {
        QCoro::waitFor(fillAllEntries());
        QCOMPARE(QCoro::waitFor(m_storage.getAccessToken()), QStringLiteral("acc-1"));
        QCOMPARE(QCoro::waitFor(m_storage.getRefreshToken()), QStringLiteral("ref-1"));
        QCOMPARE(QCoro::waitFor(m_storage.getNickname()), QStringLiteral("Батаа"));
        QCOMPARE(QCoro::waitFor(m_storage.getThemeMode()), QStringLiteral("dark"));
        const StoredUser user = QCoro::waitFor(m_storage.getUser());
        QCOMPARE(user.id, QStringLiteral("u1"));
        QCOMPARE(user.email, QStringLiteral("a@b.mn"));
        QCOMPARE(user.displayName, QStringLiteral("Бат"));
        QCOMPARE(user.role, QStringLiteral("user"));

        // Overwriting replaces; an empty string is a value, not a missing entry.
        QCoro::waitFor(m_storage.saveTokens(QStringLiteral("acc-2"), QString()));
        QCOMPARE(QCoro::waitFor(m_storage.getAccessToken()), QStringLiteral("acc-2"));
        // The optional must hold an empty string: a missing entry would compare unequal to
        // QString().
        QCOMPARE(QCoro::waitFor(m_storage.getRefreshToken()), QString());
    }

    void clearAllRemovesEveryKey() {
        QCoro::waitFor(fillAllEntries());
        QCoro::waitFor(m_storage.clearAll());
        QCOMPARE(QCoro::waitFor(m_storage.getAccessToken()), std::nullopt);
        QCOMPARE(QCoro::waitFor(m_storage.getRefreshToken()), std::nullopt);
        QCOMPARE(QCoro::waitFor(m_storage.getNickname()), std::nullopt);
        QCOMPARE(QCoro::waitFor(m_storage.getThemeMode()), std::nullopt);
        const StoredUser user = QCoro::waitFor(m_storage.getUser());
        // The negation holds only for a field without a value, so a field left behind as an empty
        // string would fail here.
        QVERIFY(!user.id && !user.email && !user.displayName && !user.role);
        // Clearing an empty store is not an error.
        QCoro::waitFor(m_storage.clearAll());
    }

    void secondProcessSharesTheStore() {
        QCoro::waitFor(fillAllEntries());
        QProcess reader;
        runPeer(reader, {QStringLiteral("read")});
        QCOMPARE(reader.exitCode(), 0);
        const QJsonObject seen = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
        // toString() turns a JSON null into an empty string, so an entry the peer did not find
        // fails these comparisons.
        QCOMPARE(seen["access"].toString(), QStringLiteral("acc-1"));
        QCOMPARE(seen["refresh"].toString(), QStringLiteral("ref-1"));
        QCOMPARE(seen["nickname"].toString(), QStringLiteral("Батаа"));
        QCOMPARE(seen["user"].toObject()["displayName"].toString(), QStringLiteral("Бат"));

        QProcess writer;
        runPeer(writer,
                {QStringLiteral("write"), QStringLiteral("acc-peer"), QStringLiteral("ref-peer")});
        QCOMPARE(writer.exitCode(), 0);
        QCOMPARE(QCoro::waitFor(m_storage.getAccessToken()), QStringLiteral("acc-peer"));
        QCOMPARE(QCoro::waitFor(m_storage.getRefreshToken()), QStringLiteral("ref-peer"));
        // The peer's write command sets this nickname by itself. m_storage wrote other values
        // earlier, so these reads also show that it does not answer from what it last saved.
        QCOMPARE(QCoro::waitFor(m_storage.getNickname()), QStringLiteral("from-peer"));
    }

    void withoutSecretServiceFailsAndWritesNoFile() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // The peer keeps the inherited environment except for its home and XDG folders. A file it
        // wrote there would land under the temporary folder, where the scan at the end finds it.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        // Nothing listens at this path in the fresh folder, so no session bus can be reached.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath("no-bus"));

        const QString secret = QStringLiteral("plain-secret-4711");
        QProcess writer;
        writer.setProcessEnvironment(env);
        runPeer(writer, {QStringLiteral("write"), secret, secret});
        // 2 is the peer's code for a caught Error. The usage branch would give 1 and a successful
        // write 0.
        QCOMPARE(writer.exitCode(), 2);
        const QString err = QString::fromUtf8(writer.readAllStandardError());
        QVERIFY2(err.startsWith(QLatin1String("StorageError: ")), qPrintable(err));
        QVERIFY(!err.contains(secret));

        // Reading must fail too: an unreachable store may not look like an empty one, which would
        // give exit code 0 and nulls.
        QProcess reader;
        reader.setProcessEnvironment(env);
        runPeer(reader, {QStringLiteral("read")});
        QCOMPARE(reader.exitCode(), 2);

        // Hidden is needed to list dot files, a usual place for settings in a home folder.
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains(secret.toUtf8()), qPrintable(f.fileName()));
        }
    }
};

QTEST_GUILESS_MAIN(TestSecureStorage)
#include "tst_securestorage.moc"
