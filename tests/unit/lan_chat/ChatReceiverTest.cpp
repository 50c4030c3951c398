#include "features/lan_chat/services/ChatReceiver.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<qint64>)

using namespace dovrek;

namespace {

ChatMessage message(MessageType type) {
    ChatMessage m;
    m.id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    m.sender = QStringLiteral("Бат");
    m.type = type;
    m.timestamp = Timestamp::now();
    return m;
}

QByteArray textLine(const QString &text) {
    ChatMessage m = message(MessageType::Text);
    m.text = text;
    return m.toBytes() + '\n';
}

QByteArray fileHeader(const QString &name, std::optional<qint64> size) {
    ChatMessage m = message(MessageType::File);
    m.fileName = name;
    m.fileSize = size;
    return m.toBytes() + '\n';
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

struct Outcome {
    QList<ChatMessage> messages;
    ChatReceiver::Status status;
};

} // namespace

class ChatReceiverTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_dir;

    ChatReceiver::Limits limits() const {
        ChatReceiver::Limits l;
        l.storageDir = m_dir;
        return l;
    }

    Outcome feedInPieces(const QByteArray &bytes, const QList<qsizetype> &cuts,
                         ChatReceiver::Limits l, bool close = true) {
        ChatReceiver r(std::move(l));
        Outcome out{{}, ChatReceiver::Status::Open};
        qsizetype from = 0;
        for (qsizetype cut : cuts + QList<qsizetype>{bytes.size()}) {
            out.status = r.feed(QByteArrayView(bytes).sliced(from, cut - from), out.messages);
            from = cut;
        }
        if (close)
            r.finish();
        return out;
    }

    QStringList storedFiles() const {
        return QDir(m_dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

private slots:
    void init() {
        m_dir = m_root.filePath(
            QStringLiteral("chat_files-%1").arg(QRandomGenerator::global()->generate()));
    }

    // What a connection delivers depends on its bytes only, not on how they
    // were split into reads.
    void splitsDoNotMatter() {
        QByteArray content;
        for (int i = 0; i < 5000; ++i)
            content += char(i % 7 == 0 ? '\n' : i % 251);
        const QByteArray stream = textLine(QStringLiteral("нэг\nхоёр")) + "not json\n" +
                                  textLine(QStringLiteral("гурав")) +
                                  fileHeader(QStringLiteral("..\\..\\x.txt"), content.size()) +
                                  content + "trailing bytes are dropped";

        QList<QList<qsizetype>> splits = {{}};
        QList<qsizetype> everyByte;
        for (qsizetype i = 1; i < stream.size(); ++i)
            everyByte << i;
        splits << everyByte;
        for (int round = 0; round < 20; ++round) {
            QList<qsizetype> cuts;
            for (qsizetype at = 0;;) {
                at += 1 + QRandomGenerator::global()->bounded(700);
                if (at >= stream.size())
                    break;
                cuts << at;
            }
            splits << cuts;
        }

        for (const QList<qsizetype> &cuts : splits) {
            const Outcome o = feedInPieces(stream, cuts, limits());
            QCOMPARE(o.status, ChatReceiver::Status::Complete);
            QCOMPARE(o.messages.size(), 3);
            QCOMPARE(*o.messages[0].text, QStringLiteral("нэг\nхоёр"));
            QCOMPARE(*o.messages[1].text, QStringLiteral("гурав"));
            const ChatMessage &file = o.messages[2];
            QCOMPARE(file.type, MessageType::File);
            QCOMPARE(*file.fileName, QStringLiteral("..\\..\\x.txt"));
            QVERIFY(!file.text);
            QVERIFY(file.localPath->startsWith(m_dir));
            QVERIFY(file.localPath->endsWith(QStringLiteral("_x.txt")));
            QCOMPARE(readAll(*file.localPath), content);
            QFile::remove(*file.localPath);
        }
    }

    void headerLengthCap() {
        ChatReceiver::Limits l = limits();
        l.maxHeaderBytes = 300;
        QByteArray exact = textLine(QString());
        exact.insert(exact.indexOf("\"text\":\"") + 8, QByteArray(301 - exact.size(), 'a'));
        QCOMPARE(exact.size(), 301); // 300 bytes and the 0x0A

        Outcome o = feedInPieces(exact, {150}, l);
        QCOMPARE(o.messages.size(), 1);
        QCOMPARE(o.status, ChatReceiver::Status::Open);

        QByteArray tooLong = exact;
        tooLong.insert(20, 'a');
        o = feedInPieces(tooLong, {}, l);
        QCOMPARE(o.status, ChatReceiver::Status::Refused);
        QVERIFY(o.messages.isEmpty());

        // Refused as soon as the cap is passed, without waiting for a 0x0A.
        o = feedInPieces(QByteArray(300, 'x'), {}, l, false);
        QCOMPARE(o.status, ChatReceiver::Status::Open);
        o = feedInPieces(QByteArray(301, 'x'), {}, l, false);
        QCOMPARE(o.status, ChatReceiver::Status::Refused);
    }

    void refusedFilesLeaveNothing_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("maxFileBytes");
        QTest::addColumn<qint64>("freeSpace");
        QTest::newRow("over the size limit")
            << qint64(5'368'709'121) << qint64(5'368'709'120) << qint64(1);
        QTest::newRow("over the free space")
            << qint64(1001) << qint64(5'368'709'120) << qint64(1000);
        QTest::newRow("negative size") << qint64(-1) << qint64(5'368'709'120) << qint64(1000);
    }

    void refusedFilesLeaveNothing() {
        QFETCH(qint64, size);
        QFETCH(qint64, maxFileBytes);
        QFETCH(qint64, freeSpace);
        ChatReceiver::Limits l = limits();
        l.maxFileBytes = maxFileBytes;
        l.freeSpace = [freeSpace](const QString &) {
            return freeSpace;
        };
        const Outcome o = feedInPieces(fileHeader(QStringLiteral("a.bin"), size) + "abc", {}, l);
        QCOMPARE(o.status, ChatReceiver::Status::Refused);
        QVERIFY(o.messages.isEmpty());
        QVERIFY(storedFiles().isEmpty());
    }

    // A file fits when it, the files still arriving and the reserve that
    // must stay free all fit in the free space.
    void freeSpaceCountsArrivingFilesAndReserve_data() {
        QTest::addColumn<qint64>("inFlight");
        QTest::addColumn<qint64>("reserve");
        QTest::addColumn<bool>("taken");
        QTest::newRow("exactly the free space") << qint64(0) << qint64(0) << true;
        QTest::newRow("fits beside arriving bytes") << qint64(7) << qint64(0) << true;
        QTest::newRow("arriving bytes take the room") << qint64(8) << qint64(0) << false;
        QTest::newRow("fits beside the reserve") << qint64(0) << qint64(7) << true;
        QTest::newRow("reserve takes the room") << qint64(0) << qint64(8) << false;
        QTest::newRow("both together") << qint64(4) << qint64(4) << false;
    }

    void freeSpaceCountsArrivingFilesAndReserve() {
        QFETCH(qint64, inFlight);
        QFETCH(qint64, reserve);
        QFETCH(bool, taken);
        ChatReceiver::Limits l = limits();
        l.freeSpace = [](const QString &) {
            return qint64(10);
        };
        l.minFreeBytes = reserve;
        l.inFlight = std::make_shared<qint64>(inFlight);
        ChatReceiver r(l);
        QList<ChatMessage> out;
        r.feed(fileHeader(QStringLiteral("a.bin"), 3) + "a", out);
        QCOMPARE(r.status() == ChatReceiver::Status::Open, taken);
        if (!taken)
            return;
        // Its own bytes count while they arrive and are gone once stored.
        QCOMPARE(*l.inFlight, inFlight + 2);
        QCOMPARE(r.feed("bc", out), ChatReceiver::Status::Complete);
        QCOMPARE(*l.inFlight, inFlight);
        QCOMPARE(readAll(*out.at(0).localPath), QByteArray("abc"));
    }

    // Until the last byte the file has a temporary name, which no user would
    // open; a file given up leaves nothing and counts no more.
    void partialFilesHaveTheirOwnName() {
        ChatReceiver::Limits l = limits();
        l.inFlight = std::make_shared<qint64>(0);
        ChatReceiver r(l);
        QList<ChatMessage> out;
        r.feed(fileHeader(QStringLiteral("a.pdf"), 4) + "ab", out);
        QCOMPARE(storedFiles().size(), 1);
        QVERIFY(storedFiles().at(0).endsWith(ChatReceiver::kPartialSuffix));
        QCOMPARE(*l.inFlight, 2);
        r.finish();
        QVERIFY(storedFiles().isEmpty());
        QCOMPARE(*l.inFlight, 0);
    }

    void emptyFilesCompleteAtOnce_data() {
        QTest::addColumn<std::optional<qint64>>("size");
        QTest::newRow("size 0") << std::optional<qint64>(0);
        QTest::newRow("size absent") << std::optional<qint64>();
    }

    void emptyFilesCompleteAtOnce() {
        QFETCH(std::optional<qint64>, size);
        ChatReceiver r(limits());
        QList<ChatMessage> out;
        QCOMPARE(r.feed(fileHeader(QStringLiteral("empty"), size), out),
                 ChatReceiver::Status::Complete);
        QCOMPARE(out.size(), 1);
        QCOMPARE(out[0].fileSize, size);
        QCOMPARE(QFileInfo(*out[0].localPath).size(), 0);
        QVERIFY(QFileInfo::exists(*out[0].localPath));
    }

    // Windows marks a received file as coming from another computer where the
    // volume keeps alternate streams; where it does not, the file is delivered
    // all the same.
    void receivedFileIsMarkedWhereTheVolumeAllows() {
        const Outcome o =
            feedInPieces(fileHeader(QStringLiteral("setup.exe"), 3) + "abc", {}, limits());
        QCOMPARE(o.messages.size(), 1);
        const QString path = *o.messages[0].localPath;
        QCOMPARE(readAll(path), QByteArray("abc"));
        QStringList stored = storedFiles();
#ifdef Q_OS_WIN
        // Wine keeps no alternate streams on a Unix file system and holds the mark in a plain
        // file of that name beside the received one.
        stored.removeAll(QFileInfo(path).fileName() + QStringLiteral(":Zone.Identifier"));
#endif
        QCOMPARE(stored, QStringList{QFileInfo(path).fileName()});
#ifdef Q_OS_WIN
        QFile zone(path + QStringLiteral(":Zone.Identifier"));
        if (zone.open(QIODevice::ReadOnly))
            QCOMPARE(zone.readAll(), QByteArray("[ZoneTransfer]\r\nZoneId=3\r\n"));
        else
            qInfo("This volume keeps no alternate streams: the file is delivered unmarked");
#endif
    }

    void truncatedFileIsDeletedAndNotDelivered() {
        const Outcome o =
            feedInPieces(fileHeader(QStringLiteral("a.bin"), 10) + "12345", {}, limits());
        QCOMPARE(o.status, ChatReceiver::Status::Open);
        QVERIFY(o.messages.isEmpty());
        QVERIFY(storedFiles().isEmpty());

        {
            ChatReceiver r(limits());
            QList<ChatMessage> out;
            r.feed(fileHeader(QStringLiteral("b.bin"), 10) + "123", out);
            QCOMPARE(storedFiles().size(), 1);
        } // destroyed mid-file, as when the server goes away
        QVERIFY(storedFiles().isEmpty());
    }

    void closeBeforeHeaderEndDeliversNothing() {
        const QByteArray line = textLine(QStringLiteral("hi"));
        const Outcome o = feedInPieces(line.chopped(1), {10}, limits());
        QVERIFY(o.messages.isEmpty());
    }

    void sameNameTwiceKeepsBoth() {
        const QByteArray stream = fileHeader(QStringLiteral("same.txt"), 1) + "1";
        const Outcome a = feedInPieces(stream, {}, limits());
        const Outcome b =
            feedInPieces(QByteArray(stream).replace(stream.size() - 1, 1, "2"), {}, limits());
        QVERIFY(*a.messages[0].localPath != *b.messages[0].localPath);
        QCOMPARE(readAll(*a.messages[0].localPath), QByteArray("1"));
        QCOMPARE(readAll(*b.messages[0].localPath), QByteArray("2"));
    }

    void unwritableStorageRefuses() {
        QFile blocker(m_dir);
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the directory should be
        blocker.close();
        const Outcome o = feedInPieces(fileHeader(QStringLiteral("a"), 1) + "x", {}, limits());
        QCOMPARE(o.status, ChatReceiver::Status::Refused);
        QVERIFY(o.messages.isEmpty());
    }
};

QTEST_GUILESS_MAIN(ChatReceiverTest)
#include "ChatReceiverTest.moc"
