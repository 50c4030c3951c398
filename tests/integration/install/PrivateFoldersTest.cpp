#include "core/platform/Paths.h"
#include "features/downloads/InstallerFolder.h"
#include "features/lan_chat/models/ChatMessage.h"
#include "features/lan_chat/services/ChatReceiver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace dovrek;

namespace {

// Someone else on the machine: the owner of a folder the user did not make.
constexpr uid_t kOtherUser = 65534;

mode_t rawMode(const QString &path) {
    struct stat status {};
    return stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777 : 0;
}

QByteArray fileMessage(const QByteArray &content) {
    ChatMessage m;
    m.id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    m.sender = QStringLiteral("Бат");
    m.type = MessageType::File;
    m.timestamp = Timestamp::now();
    m.fileName = QStringLiteral("notes.txt");
    m.fileSize = content.size();
    return m.toBytes() + '\n' + content;
}

} // namespace

// Installers and received files wait in folders only the user can enter;
// a folder that someone else made, or that is open to others, is never used.
class PrivateFoldersTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

    QString cacheTemp() const { return m_root.filePath("cache/Dovrek/tmp"); }
    QString runtimeTemp() const { return m_root.filePath("run/Dovrek"); }

private slots:
    void init() {
        QVERIFY(m_root.isValid());
        QVERIFY(QDir(m_root.filePath("cache")).removeRecursively());
        QVERIFY(QDir(m_root.filePath("run")).removeRecursively());
        QVERIFY(QDir().mkdir(m_root.filePath("run"),
                             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_root.filePath("cache")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_root.filePath("run")));
    }

    void inTheUsersOwnCache() {
        const QString dir = Paths::privateTempDir();
        QCOMPARE(dir, cacheTemp());
        QCOMPARE(rawMode(dir), mode_t(0700));
    }

    // A folder in the way is never taken over: the next place is used, and
    // when both are taken a fresh one is made.
    void foreignOrOpenFoldersAreRefused_data() {
        QTest::addColumn<bool>("foreign");
        QTest::newRow("made by another user") << true;
        QTest::newRow("open to others") << false;
    }
    void foreignOrOpenFoldersAreRefused() {
        QFETCH(bool, foreign);
        const auto plant = [foreign](const QString &dir) {
            QVERIFY(QDir().mkpath(dir));
            QVERIFY(chmod(QFile::encodeName(dir).constData(), foreign ? 0700 : 0755) == 0);
            if (foreign)
                QVERIFY(chown(QFile::encodeName(dir).constData(), kOtherUser, kOtherUser) == 0);
        };
        plant(cacheTemp());
        QCOMPARE(Paths::privateTempDir(), runtimeTemp());
        QVERIFY(Paths::isPrivateDir(runtimeTemp()));

        plant(runtimeTemp());
        const QString fresh = Paths::privateTempDir();
        QVERIFY2(fresh.startsWith(m_root.filePath("cache/Dovrek/tmp-")), qPrintable(fresh));
        QVERIFY(Paths::isPrivateDir(fresh));
        QCOMPARE(Paths::privateTempDir(), fresh);
    }

    // A kept download whose folder was swept and made again by someone else
    // (or opened to others) is not continued from there.
    void installerFolderIsAdoptedOnlyWhenPrivate() {
        const QString temp = Paths::privateTempDir();
        const InstallerFolder mine = InstallerFolder::create(temp);
        QCOMPARE(rawMode(mine.path()), mode_t(0700));
        QVERIFY(InstallerFolder::adopt(temp, mine.path()));

        QVERIFY(chmod(QFile::encodeName(mine.path()).constData(), 0755) == 0);
        QVERIFY(!InstallerFolder::adopt(temp, mine.path()));
        QVERIFY(chmod(QFile::encodeName(mine.path()).constData(), 0700) == 0);
        QVERIFY(chown(QFile::encodeName(mine.path()).constData(), kOtherUser, kOtherUser) == 0);
        QVERIFY(!InstallerFolder::adopt(temp, mine.path()));
    }

    void receivedFilesArePrivate() {
        const QByteArray content("only for me");
        QList<ChatMessage> delivered;
        ChatReceiver::Limits limits;
        limits.storageDir = Paths::join({Paths::privateTempDir(), "Dovrek", "chat_files"});
        {
            ChatReceiver receiver(limits);
            QCOMPARE(receiver.feed(fileMessage(content), delivered),
                     ChatReceiver::Status::Complete);
        }
        QCOMPARE(delivered.size(), 1);
        QCOMPARE(rawMode(limits.storageDir), mode_t(0700));
        QCOMPARE(rawMode(delivered.first().localPath.value_or(QString())), mode_t(0600));

        // A storage folder open to others takes nothing.
        QVERIFY(chmod(QFile::encodeName(limits.storageDir).constData(), 0755) == 0);
        delivered.clear();
        ChatReceiver receiver(limits);
        QCOMPARE(receiver.feed(fileMessage(content), delivered), ChatReceiver::Status::Refused);
        QVERIFY(delivered.isEmpty());
    }
};

QTEST_GUILESS_MAIN(PrivateFoldersTest)

#include "PrivateFoldersTest.moc"
