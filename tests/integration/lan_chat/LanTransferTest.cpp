/*
 * Tests TcpChatServer and TcpChatClient over loopback, both in the test's own thread. init starts
 * a fresh server on an empty storage folder; a test then sends through the client, or writes raw
 * bytes where it needs input the client would not produce. Outcomes are read from the
 * messageReceived signal, the storage folder and the connection count. On the wire a message is
 * one JSON line ended by a newline, followed by the file's bytes if it announces a file. The
 * server works only while the event loop runs, so tests wait with QTRY macros or qWait. A test
 * that needs other limits changes m_options and calls startServer again, and creates its
 * QSignalSpy only after that, because the old server object is gone.
 */
#include "features/lan_chat/services/TcpChatClient.h"
#include "features/lan_chat/services/TcpChatServer.h"

#include "core/config/Error.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace dovrek;

namespace {

constexpr auto kLoopback = "127.0.0.1";

// Builds the header line of a file message by hand, so that the announced size can differ from the
// bytes that follow. Tests for text change the type and clear the file name. The id is the same in
// every message, so stored files can be told apart only by names the server makes itself.
ChatMessage fileHeaderMessage(const QString &name, std::optional<qint64> size) {
    ChatMessage m;
    m.id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    m.sender = QStringLiteral("Бат");
    m.type = MessageType::File;
    m.fileName = name;
    m.fileSize = size;
    m.timestamp = Timestamp::now();
    return m;
}

// Every fifth byte is a newline and the others follow i * 131 mod 256, so the content starts with
// '\n', 131, 6, 137. Newlines in the content catch a receiver that goes on splitting lines after
// the header, and the changing values catch lost or swapped pieces.
QByteArray pattern(qint64 size) {
    QByteArray out(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        out[i] = char(i % 5 == 0 ? '\n' : (i * 131) % 256);
    return out;
}

// The marker text keeps a file that cannot be opened from passing as an empty one, which matters
// where an empty file is the expected result.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Writes the failure into the caller's variable, which stays valid because attempt blocks until
// this task is done. Exceptions of other types are not caught here.
QCoro::Task<void> catching(QCoro::Task<void> task, std::optional<Error> &error) {
    try {
        co_await std::move(task);
    } catch (const Error &e) {
        error = e;
    }
}

// Runs a send and returns the error it failed with, if any. (QCoro::waitFor
// never returns when the task throws, so the error is caught inside.)
std::optional<Error> attempt(QCoro::Task<void> task) {
    std::optional<Error> error;
    QCoro::waitFor(catching(std::move(task), error));
    return error;
}

// True means that the client finished without an error, not that the server has handled the
// message; tests still wait for the signal. The reason for a failure goes to the log, since
// QVERIFY would show only the expression.
bool sent(QCoro::Task<void> task) {
    const std::optional<Error> error = attempt(std::move(task));
    if (error)
        qWarning("send failed: %s", error->what());
    return !error;
}

} // namespace

class LanTransferTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Replaced by startServer and destroyed after each test. It is declared after m_root, so it
    // would also be destroyed before the folder it stores into.
    std::unique_ptr<TcpChatServer> m_server;
    TcpChatClient m_client{TcpChatClient::Options{std::chrono::milliseconds(2'000)}};
    // Reset to the defaults in init, so limits set by one test do not reach the next. Changes take
    // effect only through a new startServer call.
    TcpChatServer::Options m_options;

    QString storage() const { return m_root.filePath(QStringLiteral("chat_files")); }
    Peer peer() const { return Peer{QStringLiteral("server"), kLoopback, m_server->serverPort()}; }

    // What the server stored, without its lock.
    QStringList storedFiles() const {
        // Hidden and system entries are included, so that a leftover cannot slip past the checks
        // for an empty folder.
        QStringList files = QDir(storage()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        files.removeAll(TcpChatServer::kLockName);
        return files;
    }

    // Takes a copy of the options and overrides address, port and folder, so callers set only
    // limits. Port 0 lets the system choose, which is why tests ask serverPort() for the number.
    // The assignment destroys the previous server before start() runs on the new one.
    void startServer(TcpChatServer::Options options) {
        options.address = QHostAddress(QHostAddress::LocalHost);
        options.port = 0;
        options.storageDir = storage();
        m_server = std::make_unique<TcpChatServer>(options);
        m_server->start();
        QVERIFY(m_server->isListening());
    }

    // Writes the bytes in pieces, giving the server a turn after each so that
    // it sees them as separate reads.
    static void writeInPieces(QTcpSocket &socket, const QByteArray &bytes, qsizetype piece) {
        for (qsizetype at = 0; at < bytes.size(); at += piece) {
            socket.write(bytes.mid(at, piece));
            QVERIFY(socket.waitForBytesWritten(1000));
            QTest::qWait(2);
        }
    }

    std::unique_ptr<QTcpSocket> rawConnection(const QString &from = {}) {
        auto socket = std::make_unique<QTcpSocket>();
        if (!from.isEmpty() && !socket->bind(QHostAddress(from)))
            return nullptr;
        socket->connectToHost(kLoopback, m_server->serverPort());
        if (!socket->waitForConnected(2000))
            return nullptr;
        return socket;
    }

    // Polls with qWait because a blocking wait on the socket would not let the server, which lives
    // in the same thread, do its part. Returns false if the connection is still there after ms
    // milliseconds.
    static bool waitClosedByServer(QTcpSocket &socket, int ms = 3000) {
        QElapsedTimer t;
        t.start();
        while (socket.state() != QAbstractSocket::UnconnectedState && t.elapsed() < ms)
            QTest::qWait(10);
        return socket.state() == QAbstractSocket::UnconnectedState;
    }

private slots:
    void init() {
        // cleanup has already destroyed the last server, so nothing has files open here when the
        // folder is emptied.
        QDir(storage()).removeRecursively();
        m_options = {};
        startServer({});
    }

    void cleanup() { m_server.reset(); }

    void textArrivesAsSent() {
        QSignalSpy spy(m_server.get(), &TcpChatServer::messageReceived);
        const QDateTime before = QDateTime::currentDateTime();
        QVERIFY(sent(m_client.sendText(peer(), QStringLiteral("Сайн уу?\nДараагийн мөр"),
                                       QStringLiteral("Бат"))));
        QTRY_COMPARE(spy.count(), 1);
        const auto m = spy.at(0).at(0).value<ChatMessage>();
        QCOMPARE(m.type, MessageType::Text);
        QCOMPARE(*m.text, QStringLiteral("Сайн уу?\nДараагийн мөр"));
        QCOMPARE(m.sender, QStringLiteral("Бат"));
        QCOMPARE(m.isMine, false);
        // A UUID written without braces: 32 hex digits and 4 hyphens.
        QCOMPARE(m.id.size(), 36);
        QVERIFY(m.timestamp.dateTime() >= before.addMSecs(-1));
        // The fields that belong to files must stay unset for a text, not merely be empty.
        QVERIFY(!m.localPath && !m.deleteAt && !m.fileName && !m.fileSize);
        // Where it came from, whatever name the peer gave.
        QCOMPARE(m.senderAddress, QStringLiteral("127.0.0.1"));
    }

    void lateSubscriberMissesEarlierMessages() {
        QSignalSpy early(m_server.get(), &TcpChatServer::messageReceived);
        QVERIFY(sent(m_client.sendText(peer(), QStringLiteral("first"), QStringLiteral("a"))));
        QTRY_COMPARE(early.count(), 1);
        QSignalSpy late(m_server.get(), &TcpChatServer::messageReceived);
        QVERIFY(sent(m_client.sendText(peer(), QStringLiteral("second"), QStringLiteral("a"))));
        QTRY_COMPARE(late.count(), 1);
        QCOMPARE(*late.at(0).at(0).value<ChatMessage>().text, QStringLiteral("second"));
        // The early spy has both messages and the late one only the second, so nothing is replayed
        // to a new subscriber.
        QCOMPARE(early.count(), 2);
    }

    void headerSplitOverManyReads() {
        QSignalSpy spy(m_server.get(), &TcpChatServer::messageReceived);
        ChatMessage m = fileHeaderMessage({}, {});
        m.type = MessageType::Text;
        m.fileName.reset();
        m.text = QStringLiteral("хэсэг хэсгээр");
        auto socket = rawConnection();
        QVERIFY(socket);
        // Pieces of 7 bytes can end between the two bytes of a Cyrillic letter, so the text comes
        // out right only if the line is decoded as a whole.
        writeInPieces(*socket, m.toBytes() + '\n', 7);
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(*spy.at(0).at(0).value<ChatMessage>().text, *m.text);
    }

    void fileWithNewlinesOverManyReads() {
        QSignalSpy spy(m_server.get(), &TcpChatServer::messageReceived);
        const QByteArray content = pattern(200'000);
        auto socket = rawConnection();
        QVERIFY(socket);
        // The header and the first content bytes share a read.
        writeInPieces(*socket,
                      fileHeaderMessage(QStringLiteral("мөрүүд.bin"), content.size()).toBytes() +
                          '\n' + content,
                      8191);
        socket->disconnectFromHost();
        QTRY_COMPARE(spy.count(), 1);
        const auto m = spy.at(0).at(0).value<ChatMessage>();
        QCOMPARE(readAll(*m.localPath), content);
        QCOMPARE(*m.fileName, QStringLiteral("мөрүүд.bin"));
    }

    void sendFileStoresBytesAndSchedulesDeletion() {
        // Long enough to inspect the stored file, short enough to see it deleted within the test.
        m_options.retention = std::chrono::milliseconds(400);
        startServer(m_options);
        QSignalSpy spy(m_server.get(), &TcpChatServer::messageReceived);
        const QString path = m_root.filePath(QStringLiteral("Тайлан 2024.bin"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The extra 17 bytes make the size no round number of blocks, so the last piece is a short
        // one.
        const QByteArray content = pattern(3 * 1024 * 1024 + 17);
        f.write(content);
        f.close();

        QVERIFY(sent(m_client.sendFile(peer(), path, QStringLiteral("Бат"))));
        QTRY_COMPARE(spy.count(), 1);
        const auto m = spy.at(0).at(0).value<ChatMessage>();
        QCOMPARE(m.type, MessageType::File);
        QCOMPARE(*m.fileName, QStringLiteral("Тайлан 2024.bin"));
        QCOMPARE(*m.fileSize, content.size());
        QCOMPARE(m.isMine, false);
        QVERIFY(QFileInfo(*m.localPath).absolutePath() == QFileInfo(storage()).absoluteFilePath());
        QCOMPARE(readAll(*m.localPath), content);
        // The deletion time was set on arrival, a little before now, so it can be at most 400 ms
        // ahead. The lower bound allows a second for the checks above.
        QVERIFY(m.deleteAt && *m.deleteAt > QDateTime::currentDateTime().addSecs(-1));
        QVERIFY(*m.deleteAt <= QDateTime::currentDateTime().addMSecs(400));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(*m.localPath), 5000);
    }

    void sameNameTwiceAndEmptyFile() {
        QSignalSpy spy(m_server.get(), &TcpChatServer::messageReceived);
        const QString dir = m_root.filePath(QStringLiteral("src"));
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/same.txt");
        // The same path is sent twice, the second time with no content. The stored names must
        // differ even so, and a size of 0 must complete the message although no byte follows the
        // header.
        for (const QByteArray &content : {QByteArray("one"), QByteArray()}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
            f.close();
            QVERIFY(sent(m_client.sendFile(peer(), path, QStringLiteral("a"))));
        }
        QTRY_COMPARE(spy.count(), 2);
        const auto first = spy.at(0).at(0).value<ChatMessage>();
        const auto second = spy.at(1).at(0).value<ChatMessage>();
        QVERIFY(*first.localPath != *second.localPath);
        QVERIFY(first.localPath->endsWith(QStringLiteral("_same.txt")));
        QCOMPARE(readAll(*first.localPath), QByteArray("one"));
        QCOMPARE(*second.fileSize, 0);
        QCOMPARE(readAll(*second.localPath), QByteArray());
    }

    void clientSizeLimit() {
        QSignalSpy spy(m_server.get(), &TcpChatServer::messageReceived);
        const QString path = m_root.filePath(QStringLiteral("big.bin"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // resize gives the file its length without writing 25 MB of data. Exactly the limit must
        // still pass.
        QVERIFY(f.resize(TcpChatClient::kMaxFileBytes));
        f.close();
        QVERIFY(sent(m_client.sendFile(peer(), path, QStringLiteral("a"))));
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(QFileInfo(*spy.at(0).at(0).value<ChatMessage>().localPath).size(),
                 TcpChatClient::kMaxFileBytes);

        // One byte more fails before any connection is made.
        QVERIFY(f.resize(TcpChatClient::kMaxFileBytes + 1));
        // A listener that only shows whether anybody connects. The wait further down gives a
        // connection time to appear before its absence is checked.
        QTcpServer watcher;
        QVERIFY(watcher.listen(QHostAddress::LocalHost));
        const auto error = attempt(m_client.sendFile(
            Peer{QStringLiteral("w"), kLoopback, watcher.serverPort()}, path, QStringLiteral("a")));
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("File exceeds 25 MB limit"));
        QTest::qWait(50);
        QVERIFY(!watcher.hasPendingConnections());
    }

    void stopThenStartReceivesAgain() {
        QSignalSpy spy(m_server.get(), &TcpChatServer::messageReceived);
        m_server->stop();
        QVERIFY(!m_server->isListening());
        // Nothing is expected to listen on port 1, so the connection is refused. The stopped
        // server's own port is not used here.
        const auto refused = attempt(m_client.sendText(Peer{QStringLiteral("s"), kLoopback, 1},
                                                       QStringLiteral("x"), QStringLiteral("a")));
        QVERIFY(refused);
        QCOMPARE(refused->kind(), Error::Kind::Connection);

        m_server->start();
        // peer() asks for the port again, since a server told to use port 0 may get another number
        // on its second start. The spy stays valid because the server object is the same one.
        QVERIFY(sent(m_client.sendText(peer(), QStringLiteral("again"), QStringLiteral("a"))));
        QTRY_COMPARE(spy.count(), 1);
    }

    void nothingPublishedAfterStop_data() {
        QTest::addColumn<bool>("restart"); // the server listens again before the end comes
        QTest::newRow("stopped") << false;
        QTest::newRow("started again") << true;
    }
    void nothingPublishedAfterStop() {
        QFETCH(bool, restart);
        QSignalSpy spy(m_server.get(), &TcpChatServer::messageReceived);
        auto socket = rawConnection();
        QVERIFY(socket);
        // Two of the three announced bytes are sent, so the file is open and incomplete when the
        // server stops. The "c" sent afterwards would complete it; the file must vanish and no
        // message may appear, even if the server is listening again by then.
        socket->write(fileHeaderMessage(QStringLiteral("late.bin"), 3).toBytes() + "\nab");
        QVERIFY(socket->waitForBytesWritten(1000));
        QTRY_COMPARE(storedFiles().size(), 1);
        m_server->stop();
        if (restart)
            m_server->start();
        socket->write("c");
        socket->disconnectFromHost();
        QTRY_VERIFY(storedFiles().isEmpty());
        QCOMPARE(spy.count(), 0);
    }

    void busyPortFailsToStart() {
        TcpChatServer::Options o;
        o.address = QHostAddress(QHostAddress::LocalHost);
        // The port is held by the running server, so the second one must throw from start() and
        // not fail silently.
        o.port = m_server->serverPort();
        o.storageDir = storage();
        TcpChatServer second(o);
        try {
            second.start();
            QFAIL("started on a busy port");
        } catch (const Error &e) {
            QCOMPARE(e.kind(), Error::Kind::Connection);
        }
    }

    void truncatedFileIsNotDelivered() {
        QSignalSpy spy(m_server.get(), &TcpChatServer::messageReceived);
        auto socket = rawConnection();
        QVERIFY(socket);
        // Half of the 100 announced bytes arrive before the connection ends. The test first waits
        // for the file to appear, so that the later check for an empty folder proves a deletion
        // and not that nothing was ever written.
        socket->write(fileHeaderMessage(QStringLiteral("cut.bin"), 100).toBytes() + '\n' +
                      QByteArray(50, 'x'));
        QVERIFY(socket->waitForBytesWritten(1000));
        QTRY_COMPARE(storedFiles().size(), 1);
        socket->disconnectFromHost();
        QTRY_VERIFY(storedFiles().isEmpty());
        QTRY_COMPARE(m_server->connectionCount(), 0);
        QCOMPARE(spy.count(), 0);
    }

    void pathInFileNameStaysInStorage() {
        QSignalSpy spy(m_server.get(), &TcpChatServer::messageReceived);
        auto socket = rawConnection();
        QVERIFY(socket);
        socket->write(fileHeaderMessage(QStringLiteral("..\\..\\x.txt"), 2).toBytes() + "\nhi");
        QTRY_COMPARE(spy.count(), 1);
        const auto m = spy.at(0).at(0).value<ChatMessage>();
        // The message keeps the name as it was sent, but only its last component is used on disk.
        // Stored names have the form id_name, so section takes what follows the first underscore,
        // here x.txt.
        QCOMPARE(*m.fileName, QStringLiteral("..\\..\\x.txt"));
        QCOMPARE(QFileInfo(*m.localPath).fileName().section('_', 1), QStringLiteral("x.txt"));
        QCOMPARE(storedFiles().size(), 1);
    }

    void oversizedOrUnstorableFilesAreRefused_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("freeSpace");
        // 5 GiB is 5 * 1024^3 = 5,368,709,120 bytes, so this row is one byte over. The second row
        // is one byte over the free space.
        QTest::newRow("over 5 GiB") << qint64(5'368'709'121) << qint64(1);
        QTest::newRow("over the free space") << qint64(4096) << qint64(4095);
    }

    void oversizedOrUnstorableFilesAreRefused() {
        QFETCH(qint64, size);
        QFETCH(qint64, freeSpace);
        // For the oversized row the free space is made unlimited, so the size alone can be the
        // cause of the refusal.
        if (size > 5'368'709'120)
            freeSpace = std::numeric_limits<qint64>::max();
        m_options.freeSpace = [freeSpace](const QString &) {
            return freeSpace;
        };
        startServer(m_options);
        QSignalSpy spy(m_server.get(), &TcpChatServer::messageReceived);
        auto socket = rawConnection();
        QVERIFY(socket);
        socket->write(fileHeaderMessage(QStringLiteral("big.bin"), size).toBytes() + "\nabc");
        QVERIFY(waitClosedByServer(*socket));
        QVERIFY(storedFiles().isEmpty());
        QCOMPARE(spy.count(), 0);
    }

    void overlongHeaderIsDropped() {
        QSignalSpy spy(m_server.get(), &TcpChatServer::messageReceived);
        auto socket = rawConnection();
        QVERIFY(socket);
        // Four pieces of 16 KiB add up to 65,536 bytes without a newline, exactly the cap. The
        // single byte after that has to end the connection.
        writeInPieces(*socket, QByteArray(64 * 1024, 'x'), 16 * 1024);
        QTest::qWait(50);
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState); // at the cap: still waiting
        socket->write("x");
        QVERIFY(waitClosedByServer(*socket));
        QTRY_COMPARE(m_server->connectionCount(), 0);
    }

    void silentConnectionIsDropped() {
        m_options.headerDeadline = std::chrono::milliseconds(300);
        startServer(m_options);
        QSignalSpy spy(m_server.get(), &TcpChatServer::messageReceived);
        // Both connections open at the same time. The prompt one sends its line after 150 ms,
        // inside the 300 ms deadline, and is delivered; the idle one must be closed by the
        // deadline without producing a message.
        auto idle = rawConnection();
        auto prompt = rawConnection();
        QVERIFY(idle && prompt);
        QTest::qWait(150);
        // A connection carries one message: the server closes it once that is in.
        prompt->write(fileHeaderMessage({}, {}).toBytes().replace("\"file\"", "\"text\"") + '\n');
        QVERIFY(waitClosedByServer(*prompt, 1000));
        QCOMPARE(spy.count(), 1);
        QVERIFY(waitClosedByServer(*idle));
        QCOMPARE(spy.count(), 1);
        QTRY_COMPARE(m_server->connectionCount(), 0);
    }

    // Messages and header bytes are counted per address and window: a flood
    // from one host is cut off at its budget, whatever way it comes, while
    // other hosts go on, and the host gets a new budget with the next window.
    void floodFromOneAddressIsCutOff() {
        m_options.perSource.messages = 5;
        m_options.perSource.bytes = 100'000;
        m_options.perSource.window = std::chrono::milliseconds(1'500);
        startServer(m_options);
        QSignalSpy spy(m_server.get(), &TcpChatServer::messageReceived);
        ChatMessage text = fileHeaderMessage({}, {});
        text.type = MessageType::Text;
        text.fileName.reset();
        text.text = QStringLiteral("flood");
        const QByteArray line = text.toBytes() + '\n';

        // Many messages on one connection: one is taken, the rest unread.
        auto pipelined = rawConnection(QStringLiteral("127.0.0.2"));
        QVERIFY(pipelined);
        pipelined->write(line.repeated(1000));
        QVERIFY(waitClosedByServer(*pipelined));
        QTRY_COMPARE(spy.count(), 1);

        // One per connection: up to the budget, then turned away.
        for (int i = 0; i < 20; ++i) {
            auto c = rawConnection(QStringLiteral("127.0.0.2"));
            QVERIFY(c);
            c->write(line);
            QVERIFY(waitClosedByServer(*c));
        }
        QTest::qWait(100);
        QCOMPARE(spy.count(), 5);
        QVERIFY(sent(m_client.sendText(peer(), QStringLiteral("other host"), QStringLiteral("b"))));
        QTRY_COMPARE(spy.count(), 6);

        // With the next window the host is let in again; then its bytes
        // count too: at its byte budget it is cut off with messages to spare.
        QElapsedTimer waited;
        waited.start();
        // Tries again until a message gets through, which shows that the new window has begun.
        // Stopping at the first one leaves nearly the whole window for the byte test below.
        while (spy.count() < 7 && waited.elapsed() < 3000) {
            auto c = rawConnection(QStringLiteral("127.0.0.2"));
            QVERIFY(c);
            c->write(line);
            waitClosedByServer(*c);
            QTest::qWait(50);
        }
        QCOMPARE(spy.count(), 7);
        text.text = QString(60'000, 'x');
        const QByteArray big = text.toBytes() + '\n';
        // The first big line takes the window to a little over 60,000 bytes and the second would
        // pass 100,000. Only two or three of the 5 messages are used by then, so it is the byte
        // budget that stops the rest.
        for (int i = 0; i < 3; ++i) {
            auto c = rawConnection(QStringLiteral("127.0.0.2"));
            QVERIFY(c);
            c->write(big);
            waitClosedByServer(*c);
        }
        QTest::qWait(100);
        QCOMPARE(spy.count(), 8); // 60 KB fits once in 100 KB, not twice
    }

    void connectionsAreCapped() {
        m_options.maxConnections = 3;
        startServer(m_options);
        std::vector<std::unique_ptr<QTcpSocket>> open;
        for (int i = 0; i < 3; ++i) {
            open.push_back(rawConnection());
            QVERIFY(open.back());
        }
        // Waits until the server has accepted all three; before that, the extra connection might
        // not be the one over the cap.
        QTRY_COMPARE(m_server->connectionCount(), 3);
        auto extra = rawConnection();
        QVERIFY(extra);
        QVERIFY(waitClosedByServer(*extra));
        for (const auto &s : open)
            QCOMPARE(s->state(), QAbstractSocket::ConnectedState);

        // A slot freed is a slot available again.
        open.front()->disconnectFromHost();
        QTRY_COMPARE(m_server->connectionCount(), 2);
        QSignalSpy spy(m_server.get(), &TcpChatServer::messageReceived);
        QVERIFY(sent(m_client.sendText(peer(), QStringLiteral("fits"), QStringLiteral("a"))));
        QTRY_COMPARE(spy.count(), 1);
    }

    void stalledFileIsDroppedAndDeleted() {
        // The header deadline is set shorter than the stall time, so that a deadline left running
        // after the header would cut the transfer off early.
        m_options.fileStall = std::chrono::milliseconds(300);
        m_options.headerDeadline = std::chrono::milliseconds(100);
        startServer(m_options);
        QSignalSpy spy(m_server.get(), &TcpChatServer::messageReceived);
        auto socket = rawConnection();
        QVERIFY(socket);
        socket->write(fileHeaderMessage(QStringLiteral("slow.pdf"), 1000).toBytes() + "\nab");
        QVERIFY(socket->waitForBytesWritten(1000));
        QTRY_COMPARE(storedFiles().size(), 1);
        QVERIFY(storedFiles().at(0).endsWith(QStringLiteral(".partial")));
        // Bytes that keep coming keep it alive past the stall time, and past
        // the header deadline, which no longer applies.
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(100);
            socket->write("c");
            QVERIFY(socket->waitForBytesWritten(1000));
        }
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
        QVERIFY(waitClosedByServer(*socket));
        QVERIFY(storedFiles().isEmpty());
        QCOMPARE(spy.count(), 0);
    }

    void connectionsPerAddressAreCapped() {
        m_options.maxPerAddress = 2;
        startServer(m_options);
        auto a1 = rawConnection(QStringLiteral("127.0.0.2"));
        auto a2 = rawConnection(QStringLiteral("127.0.0.2"));
        QVERIFY(a1 && a2);
        // Both must be counted before the third arrives, or the cap would not be reached yet.
        QTRY_COMPARE(m_server->connectionCount(), 2);
        auto a3 = rawConnection(QStringLiteral("127.0.0.2"));
        QVERIFY(a3);
        QVERIFY(waitClosedByServer(*a3));
        // Other hosts still get in while that one is at its cap.
        QSignalSpy spy(m_server.get(), &TcpChatServer::messageReceived);
        QVERIFY(sent(m_client.sendText(peer(), QStringLiteral("other host"), QStringLiteral("b"))));
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(a1->state(), QAbstractSocket::ConnectedState);
        // A slot freed is the address's again.
        a1->abort();
        QTRY_COMPARE(m_server->connectionCount(), 1);
        auto a4 = rawConnection(QStringLiteral("127.0.0.2"));
        QVERIFY(a4);
        QTRY_COMPARE(m_server->connectionCount(), 2);
        // Gives the server time to close the connection if it were going to, since a refused one
        // also looks connected at first.
        QTest::qWait(50);
        QCOMPARE(a4->state(), QAbstractSocket::ConnectedState);
    }

    // Files that announce more than the volume holds and then trickle hold
    // no space: another host's file still arrives.
    void stalledSendersHoldNoSpace() {
        // 1 GiB. The reported free space is 150 bytes more than this, and the test counts on those
        // 150 being usable. A stalled file of 140 bytes fits alone; if its announced size were set
        // aside, the 100 bytes sent later would no longer fit.
        constexpr qint64 kReserve = qint64(1) << 30;
        m_options.freeSpace = [](const QString &) {
            return kReserve + 150;
        };
        startServer(m_options);
        QSignalSpy spy(m_server.get(), &TcpChatServer::messageReceived);
        std::vector<std::unique_ptr<QTcpSocket>> stalled;
        for (int i = 0; i < m_options.maxPerAddress; ++i) {
            stalled.push_back(rawConnection(QStringLiteral("127.0.0.2")));
            QVERIFY(stalled.back());
            stalled.back()->write(fileHeaderMessage(QStringLiteral("slow.bin"), 140).toBytes() +
                                  "\nx");
        }
        // Each sender has to have its file open before the other host starts, otherwise the two
        // would not compete.
        QTRY_COMPARE(storedFiles().size(), m_options.maxPerAddress);
        QVERIFY(sent(m_client.sendFile(
            peer(),
            [this] {
                const QString path = m_root.filePath(QStringLiteral("fits.bin"));
                // The QFile is destroyed when the lambda returns, which flushes and closes it, so
                // sendFile finds all 100 bytes on disk.
                QFile f(path);
                f.open(QIODevice::WriteOnly);
                f.write(QByteArray(100, 'y'));
                return path;
            }(),
            QStringLiteral("b"))));
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(readAll(*spy.at(0).at(0).value<ChatMessage>().localPath), QByteArray(100, 'y'));
        for (const auto &s : stalled)
            QCOMPARE(s->state(), QAbstractSocket::ConnectedState);
    }

    // A second instance, whether its port is taken or it listens elsewhere,
    // leaves the partial files of the one receiving alone; once that one is
    // gone, leftovers are swept.
    void secondInstanceKeepsOffPartialFiles_data() {
        QTest::addColumn<bool>("samePort");
        QTest::newRow("port taken") << true;
        QTest::newRow("another port") << false;
    }

    // The first server is in the middle of receiving a file when the second starts on the same
    // folder. Start fails if the port is shared and succeeds otherwise; in both cases the second
    // must not own the storage, and the partial file must survive.
    void secondInstanceKeepsOffPartialFiles() {
        QFETCH(bool, samePort);
        QVERIFY(m_server->ownsStorage());
        auto socket = rawConnection();
        QVERIFY(socket);
        socket->write(fileHeaderMessage(QStringLiteral("arriving.bin"), 100).toBytes() + "\nab");
        QTRY_COMPARE(storedFiles().size(), 1);
        const QString partial = QDir(storage()).filePath(storedFiles().at(0));

        TcpChatServer::Options o;
        o.address = QHostAddress(QHostAddress::LocalHost);
        o.port = samePort ? m_server->serverPort() : 0;
        o.storageDir = storage();
        TcpChatServer second(o);
        try {
            second.start();
            QVERIFY(!samePort);
        } catch (const Error &) {
            QVERIFY(samePort);
        }
        QVERIFY(!second.ownsStorage());
        QVERIFY(QFileInfo::exists(partial));
        socket->write(QByteArray(98, 'z'));
        // Early enough, because the server reads the 98 bytes only once the event loop runs in the
        // next line. Together with "ab" they make the announced 100.
        QSignalSpy spy(m_server.get(), &TcpChatServer::messageReceived);
        QTRY_COMPARE(spy.count(), 1);
    }

    void leftoversAreSweptAtStart() {
        // The server has to be gone while the files are laid out, since the sweep under test
        // happens when the next one starts.
        m_server.reset();
        QDir().mkpath(storage());
        const auto make = [this](const QString &name, qint64 ageSecs) {
            const QString path = QDir(storage()).filePath(name);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write("x");
            // The byte must reach the file before its time is set; written later, on closing, it
            // would move the modification time back to now.
            f.flush();
            f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSecs),
                          QFileDevice::FileModificationTime);
            return path;
        };
        const QString uuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
        const QString partial = make(uuid + QStringLiteral(".partial"), 0);
        const QString old = make(uuid + QStringLiteral("_old.txt"), 7200);
        const QString young = make(uuid + QStringLiteral("_young.txt"), 0);
        const QString foreign = make(QStringLiteral("notes.txt"), 7200);

        // With one hour of retention the file aged 7,200 seconds is due and the new one is not.
        // The partial file goes whatever its age, and notes.txt stays although it is old.
        m_options.retention = std::chrono::milliseconds(3'600'000);
        startServer(m_options);
        QVERIFY(!QFileInfo::exists(partial));
        QVERIFY(!QFileInfo::exists(old));
        QVERIFY(QFileInfo::exists(young));
        QVERIFY(QFileInfo::exists(foreign)); // not a name the server makes

        // A file young at start still goes when its own hour is over.
        m_server.reset();
        m_options.retention = std::chrono::milliseconds(1'000);
        startServer(m_options);
        QVERIFY(QFileInfo::exists(young));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(young), 3000);
        QVERIFY(QFileInfo::exists(foreign));
    }

    void stalledReaderEndsTheSend() {
        // The peer's connection is completed by the kernel but never read.
        QTcpServer deaf;
        QVERIFY(deaf.listen(QHostAddress::LocalHost));
        // Keeps Qt from accepting the connection when the event loop runs, so no one reads from
        // it. The 25 MB file is meant to be more than the socket buffers take, which leaves the
        // send stuck partway.
        deaf.pauseAccepting();
        const QString path = m_root.filePath(QStringLiteral("big.bin"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(TcpChatClient::kMaxFileBytes));
        f.close();

        TcpChatClient::Options o;
        o.connectTimeout = std::chrono::milliseconds(2'000);
        o.sendStall = std::chrono::milliseconds(400);
        TcpChatClient client(o);
        qint64 lastProgress = 0;
        QElapsedTimer t;
        t.start();
        const auto e = attempt(
            client.sendFile(Peer{QStringLiteral("x"), kLoopback, deaf.serverPort()}, path,
                            QStringLiteral("a"), [&](qint64 sent) { lastProgress = sent; }));
        QVERIFY(e);
        QCOMPARE(e->kind(), Error::Kind::Timeout);
        QVERIFY(t.elapsed() < 10'000);
        // Progress must not claim the full size for bytes the peer never took.
        QVERIFY(lastProgress < TcpChatClient::kMaxFileBytes);
    }

    void progressReachesTheSize() {
        QSignalSpy spy(m_server.get(), &TcpChatServer::messageReceived);
        const QString path = m_root.filePath(QStringLiteral("p.bin"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(3 * 1024 * 1024 + 5));
        f.close();
        QList<qint64> seen;
        QVERIFY(sent(m_client.sendFile(peer(), path, QStringLiteral("a"),
                                       [&](qint64 sent) { seen << sent; })));
        QVERIFY(!seen.isEmpty());
        // Repeated values are accepted, falling ones are not. The last report has to equal the
        // file size exactly.
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        QCOMPARE(seen.last(), f.size());
        QTRY_COMPARE(spy.count(), 1);
    }

    void longTextsUpToTheHeaderCap() {
        QSignalSpy spy(m_server.get(), &TcpChatServer::messageReceived);
        // 60,000 one-byte letters leave room for the other header fields below the cap of 65,536
        // bytes.
        const QString longText(60'000, QLatin1Char('x'));
        QVERIFY(sent(m_client.sendText(peer(), longText, QStringLiteral("a"))));
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(*spy.at(0).at(0).value<ChatMessage>().text, longText);

        // Longer would be dropped by the receiver: refused here, before connecting.
        QTcpServer watcher;
        QVERIFY(watcher.listen(QHostAddress::LocalHost));
        const auto e =
            attempt(m_client.sendText(Peer{QStringLiteral("w"), kLoopback, watcher.serverPort()},
                                      QString(40'000, QChar(0x0416)), QStringLiteral("a")));
        QVERIFY(e);
        QCOMPARE(e->message(), QStringLiteral("Message too long"));
        QTest::qWait(50);
        QVERIFY(!watcher.hasPendingConnections());
    }

    void clientFailures() {
        // Refused: reported at once, not after the timeout.
        QElapsedTimer t;
        t.start();
        auto e = attempt(m_client.sendText(Peer{QStringLiteral("x"), kLoopback, 1},
                                           QStringLiteral("x"), QStringLiteral("a")));
        QVERIFY(e);
        QCOMPARE(e->kind(), Error::Kind::Connection);
        QVERIFY(t.elapsed() < 1500);

        // 70000 is beyond the highest TCP port, 65535, so it has to be rejected as bad input and
        // not be cut down to some other port.
        e = attempt(m_client.sendText(Peer{QStringLiteral("x"), kLoopback, 70000},
                                      QStringLiteral("x"), QStringLiteral("a")));
        QVERIFY(e);
        QCOMPARE(e->kind(), Error::Kind::Validation);

        e = attempt(m_client.sendFile(peer(), m_root.filePath(QStringLiteral("missing")),
                                      QStringLiteral("a")));
        QVERIFY(e);
        QCOMPARE(e->kind(), Error::Kind::File);
    }

    void connectTimeout() {
        // A listener whose accept queue is full lets SYNs go unanswered.
        QTcpServer full;
        // Must be set before listen. On Linux a backlog of 0 still holds one connection, which the
        // filler takes.
        full.setListenBacklogSize(0);
        QVERIFY(full.listen(QHostAddress::LocalHost));
        full.pauseAccepting();
        QTcpSocket filler;
        filler.connectToHost(kLoopback, full.serverPort());
        // The filler has to be in the queue before the client under test tries, or that client
        // would get the place and connect.
        QVERIFY(filler.waitForConnected(1000));

        TcpChatClient quick(TcpChatClient::Options{std::chrono::milliseconds(300)});
        QElapsedTimer t;
        t.start();
        const auto e =
            attempt(quick.sendText(Peer{QStringLiteral("x"), kLoopback, full.serverPort()},
                                   QStringLiteral("x"), QStringLiteral("a")));
        QVERIFY(e);
        QCOMPARE(e->kind(), Error::Kind::Timeout);
        QVERIFY(t.elapsed() < 3000);
    }
};

QTEST_GUILESS_MAIN(LanTransferTest)
#include "LanTransferTest.moc"
