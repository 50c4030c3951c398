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

    // The received files, without their zone marks (on Windows a stream of the file; under
    // wine on a Linux file system a file of its own named "<file>:Zone.Identifier").
    QStringList storedFiles() const {
        QStringList files = QDir(m_dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
        files.removeIf([](const QString &name) { return name.contains(QLatin1Char(':')); });
        return files;
    }

private slots:
    void init() {
        m_dir = m_root.filePath(
            QStringLiteral("chat_files-%1").arg(QRandomGenerator::global()->generate()));
    }

    // What a connection delivers depends on its bytes only, not on how they
    // were split into reads. A connection carries one message: what follows
    // it is not read.
    void splitsDoNotMatter_data() {
        QTest::addColumn<bool>("file");
        QTest::newRow("text") << false;
        QTest::newRow("file") << true;
    }

    void splitsDoNotMatter() {
        QFETCH(bool, file);
        QByteArray content;
        for (int i = 0; i < 5000; ++i)
            content += char(i % 7 == 0 ? '\n' : i % 251);
        const QByteArray message =
            file ? fileHeader(QStringLiteral("..\\..\\x.txt"), content.size()) + content
                 : textLine(QStringLiteral("нэг\nхоёр"));
        const QByteArray stream =
            "not json\n" + message + textLine(QStringLiteral("гурав")) + "trailing bytes";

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
            QCOMPARE(o.messages.size(), 1);
            const ChatMessage &m = o.messages[0];
            if (!file) {
                QCOMPARE(*m.text, QStringLiteral("нэг\nхоёр"));
                continue;
            }
            QCOMPARE(m.type, MessageType::File);
            QCOMPARE(*m.fileName, QStringLiteral("..\\..\\x.txt"));
            QVERIFY(!m.text);
            QVERIFY(m.localPath->startsWith(m_dir));
            QVERIFY(m.localPath->endsWith(QStringLiteral("_x.txt")));
            QCOMPARE(readAll(*m.localPath), content);
            QFile::remove(*m.localPath);
        }
    }

    // A stream of 100,000 messages on one connection yields the first and
    // reads no further.
    void floodOnOneConnectionYieldsOne() {
        const QByteArray stream =
            textLine(QStringLiteral("0")) + textLine(QStringLiteral("1")).repeated(99'999);
        const Outcome o = feedInPieces(stream, {}, limits());
        QCOMPARE(o.status, ChatReceiver::Status::Complete);
        QCOMPARE(o.messages.size(), 1);
        QCOMPARE(*o.messages[0].text, QStringLiteral("0"));
    }

    void headerLengthCap() {
        ChatReceiver::Limits l = limits();
        l.maxHeaderBytes = 300;
        QByteArray exact = textLine(QString());
        exact.insert(exact.indexOf("\"text\":\"") + 8, QByteArray(301 - exact.size(), 'a'));
        QCOMPARE(exact.size(), 301); // 300 bytes and the 0x0A

        Outcome o = feedInPieces(exact, {150}, l);
        QCOMPARE(o.messages.size(), 1);
        QCOMPARE(o.status, ChatReceiver::Status::Complete);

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

        // Lines that are no message count towards the same cap.
        o = feedInPieces(QByteArray("junk\n").repeated(20) + exact.sliced(100), {}, l);
        QCOMPARE(o.status, ChatReceiver::Status::Refused);
        QVERIFY(o.messages.isEmpty());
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

    // A file is begun when it fits beside the reserve now; its space is
    // taken as its bytes arrive, so one that stalls holds none, and the
    // writes stop where the volume would pass the reserve.
    void spaceIsTakenAsBytesArrive() {
        qint64 written = 0;
        ChatReceiver::Limits l = limits();
        l.freeSpace = [&written](const QString &) {
            return 100 - written;
        };
        l.minFreeBytes = 20;
        l.allowance = std::make_shared<qint64>(0);
        l.recheckBytes = 10; // the volume is asked at least every 10 bytes

        QList<ChatMessage> out;
        ChatReceiver tooBig(l);
        QCOMPARE(tooBig.feed(fileHeader(QStringLiteral("big.bin"), 81), out),
                 ChatReceiver::Status::Refused);

        // Two files that fit only one at a time are both begun: the stalled
        // one reserves nothing.
        ChatReceiver stalled(l);
        QCOMPARE(stalled.feed(fileHeader(QStringLiteral("stalled.bin"), 80) + "ab", out),
                 ChatReceiver::Status::Open);
        written += 2;
        ChatReceiver active(l);
        QCOMPARE(active.feed(fileHeader(QStringLiteral("active.bin"), 50), out),
                 ChatReceiver::Status::Open);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(active.feed(QByteArray(10, 'x'), out),
                     i < 4 ? ChatReceiver::Status::Open : ChatReceiver::Status::Complete);
            written += 10;
        }
        QCOMPARE(out.size(), 1);
        QCOMPARE(QFileInfo(*out[0].localPath).size(), 50);

        // 48 free now: the stalled file may write 28 more, not its 78.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(stalled.feed(QByteArray(10, 'y'), out), ChatReceiver::Status::Open);
            written += 10;
        }
        QCOMPARE(stalled.feed(QByteArray(10, 'y'), out), ChatReceiver::Status::Refused);
        QCOMPARE(stalled.refusal(), QStringLiteral("the volume is nearly full"));
        QCOMPARE(storedFiles().size(), 1); // its partial file is gone
    }

    // Until the last byte the file has a temporary name, which no user would
    // open; a file given up leaves nothing and counts no more.
    void partialFilesHaveTheirOwnName() {
        ChatReceiver r(limits());
        QList<ChatMessage> out;
        r.feed(fileHeader(QStringLiteral("a.pdf"), 4) + "ab", out);
        QCOMPARE(storedFiles().size(), 1);
        QVERIFY(storedFiles().at(0).endsWith(ChatReceiver::kPartialSuffix));
        r.finish();
        QVERIFY(storedFiles().isEmpty());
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
