/*
 * Pins the fixed rules of LAN chat: the announcement format, size limits and labels, stored file
 * names, which received files open, per-source budgets, conversation bounds and notification
 * pacing. Stateless functions run against tables of rows, while the stateful classes are taken
 * through one scripted sequence, where later checks rest on the counts left by earlier ones. The
 * budget case moves an injected clock by hand, but the notification case waits on real time and
 * needs the event loop. Slots run in declaration order, so those after configuration() see the
 * Config it installed last.
 */
#include "features/lan_chat/screens/ConversationStore.h"
#include "features/lan_chat/screens/NotificationThrottle.h"
#include "features/lan_chat/screens/ReceivedFiles.h"
#include "features/lan_chat/services/SourceBudget.h"
#include "features/lan_chat/services/StoredFileName.h"
#include "features/lan_chat/services/TcpChatClient.h"
#include "features/lan_chat/services/TcpChatServer.h"
#include "features/lan_chat/services/UdpDiscovery.h"

#include "core/platform/Paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace dovrek;

namespace {

// The id is the first eight characters of the text, so a short text is its own id: "1" gives id
// "1". The bounds tests use this to tell which entry is left at the front.
LanEntry textEntry(const QString &text, const QString &sender = QStringLiteral("Бат")) {
    LanEntry e;
    e.message.id = text.left(8);
    e.message.sender = sender;
    e.message.text = text;
    return e;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name, which then runs once per row.
class LanRulesTest : public QObject {
    Q_OBJECT
private slots:
    void announcementBytes() {
        QCOMPARE(UdpDiscovery::announcement(QStringLiteral("Bat"), 54321),
                 QByteArray("DOVREK_PEER:Bat:54321"));
        // The size counts UTF-8 bytes, not characters: 12 for the prefix with its colon, 6 for
        // three Cyrillic letters of two bytes each, and 6 for ":54321".
        QCOMPARE(UdpDiscovery::announcement(QStringLiteral("Бат"), 54321).size(), 12 + 6 + 6);
    }

    // Rows marked false hold placeholders for name and port, because the test returns before it
    // compares them.
    void parseAnnouncement_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("port");
        QTest::newRow("plain") << QByteArray("DOVREK_PEER:Bat:54321") << true << "Bat" << 54321;
        // Spaces before the prefix and the line ending after the port must both go before the
        // pieces are read.
        QTest::newRow("other port, spaces around")
            << QByteArray("  DOVREK_PEER:Bat:5000 \r\n") << true << "Bat" << 5000;
        // A port that cannot be read as an int falls back to 54321. That covers letters, an empty
        // piece and 99999999999, which overflows int.
        QTest::newRow("unreadable port")
            << QByteArray("DOVREK_PEER:Bat:x") << true << "Bat" << 54321;
        QTest::newRow("empty port") << QByteArray("DOVREK_PEER:Bat:") << true << "Bat" << 54321;
        QTest::newRow("port too large for int")
            << QByteArray("DOVREK_PEER:Bat:99999999999") << true << "Bat" << 54321;
        // The split gives four pieces. The name is "Ba" and the port piece is "t", which is
        // unreadable, so 54321 is the fallback here and not the last piece. The next row shows
        // that a fourth piece has no effect.
        QTest::newRow("colon in name")
            << QByteArray("DOVREK_PEER:Ba:t:54321") << true << "Ba" << 54321;
        QTest::newRow("extra pieces ignored")
            << QByteArray("DOVREK_PEER:Bat:5000:extra") << true << "Bat" << 5000;
        QTest::newRow("cyrillic") << QStringLiteral("DOVREK_PEER:Бат-Эрдэнэ:54321").toUtf8() << true
                                  << "Бат-Эрдэнэ" << 54321;
        // The number of pieces counts, not their content, so an empty name still makes a peer.
        QTest::newRow("empty name") << QByteArray("DOVREK_PEER::54321") << true << "" << 54321;
        // The prefix is matched as the start of the datagram, not as a whole first piece, so the
        // extra "S" does no harm.
        QTest::newRow("prefix glued to more")
            << QByteArray("DOVREK_PEERS:Bat:1") << true << "Bat" << 1;
        QTest::newRow("highest port")
            << QByteArray("DOVREK_PEER:Bat:65535") << true << "Bat" << 65535;
        // A port that does parse must lie in 1 to 65535. Outside that range the datagram is
        // refused and the fallback is not used, unlike for an unreadable port.
        QTest::newRow("port past 65535") << QByteArray("DOVREK_PEER:Bat:65536") << false << "" << 0;
        QTest::newRow("port 0") << QByteArray("DOVREK_PEER:Bat:0") << false << "" << 0;
        QTest::newRow("negative port") << QByteArray("DOVREK_PEER:Bat:-1") << false << "" << 0;
        // Three pieces are the minimum. "DOVREK_PEER:Bat:" above passes because its empty third
        // piece still counts.
        QTest::newRow("two pieces") << QByteArray("DOVREK_PEER:Bat") << false << "" << 0;
        QTest::newRow("prefix only") << QByteArray("DOVREK_PEER") << false << "" << 0;
        QTest::newRow("other program") << QByteArray("HELLO:Bat:54321") << false << "" << 0;
        QTest::newRow("lower case prefix")
            << QByteArray("dovrek_peer:Bat:54321") << false << "" << 0;
        // The byte 0xff cannot occur in UTF-8, so the datagram is refused as a whole instead of
        // yielding a name with a replacement character.
        QTest::newRow("invalid utf-8") << QByteArray("DOVREK_PEER:B\xff:54321") << false << "" << 0;
        QTest::newRow("empty") << QByteArray() << false << "" << 0;
    }

    void parseAnnouncement() {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, valid);
        QFETCH(QString, name);
        QFETCH(int, port);
        // The datagram carries no address. The caller supplies it and it must come back unchanged.
        const auto peer = UdpDiscovery::parseAnnouncement(datagram, QStringLiteral("192.168.1.20"));
        QCOMPARE(peer.has_value(), valid);
        // An invalid row has no peer to look into, and dereferencing the empty optional would be
        // undefined.
        if (!valid)
            return;
        QCOMPARE(peer->name, name);
        QCOMPARE(peer->port, port);
        QCOMPARE(peer->address, QStringLiteral("192.168.1.20"));
    }

    void peerIdentity() {
        const Peer a{QStringLiteral("Bat"), QStringLiteral("10.0.0.7"), 54321};
        const Peer b{QStringLiteral("Дорж"), QStringLiteral("10.0.0.7"), 54321};
        const Peer c{QStringLiteral("Bat"), QStringLiteral("10.0.0.7"), 5000};
        // Identity is address and port; the name is left out, so a peer that changes its name
        // stays the same peer. Equal peers must also hash alike, or a QSet could hold both.
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        QVERIFY(!(a == c));
        // b collapses onto a, while c differs by port, which leaves two.
        QCOMPARE(QSet<Peer>({a, b, c}).size(), 2);
    }

    void maxBytesForPeer_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<qint64>("limit");
        // near is 5 GiB (5 x 1024 x 1024 x 1024) and far is 25 MiB (25 x 1024 x 1024).
        const qint64 near = 5'368'709'120, far = 26'214'400;
        for (const char *a : {"192.168.1.20", "10.0.0.7", "172.16.0.1", "172.31.255.255",
                              "127.0.0.1", "::1", "localhost"})
            QTest::newRow(a) << QString::fromLatin1(a) << near;
        for (const char *a : {"172.32.0.1", "172.15.0.1", "8.8.8.8", "192.169.1.1", "fe80::1",
                              "2001:db8::1", "127.0.0.2", "10.0.0", "10.0.0.7.1", "x.y.z.w", ""})
            QTest::newRow(a) << QString::fromLatin1(a) << far;
    }

    void maxBytesForPeer() {
        QFETCH(QString, address);
        QFETCH(qint64, limit);
        QCOMPARE(TcpChatClient::maxBytesForPeer(address), limit);
    }

    // Units are powers of 1024 and the division rounds down. 1048575 / 1024 is just under 1024, so
    // it reads "1023 KB", and 1.5 GiB reads "1 GB". Anything under 1024 bytes shows as "0 KB".
    void fileSizeLabel_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("label");
        QTest::newRow("0") << qint64(0) << "0 KB";
        QTest::newRow("1023") << qint64(1023) << "0 KB";
        QTest::newRow("1024") << qint64(1024) << "1 KB";
        QTest::newRow("1048575") << qint64(1'048'575) << "1023 KB";
        QTest::newRow("1 MiB") << qint64(1'048'576) << "1 MB";
        QTest::newRow("25 MiB") << qint64(26'214'400) << "25 MB";
        QTest::newRow("30 MiB") << qint64(31'457'280) << "30 MB";
        QTest::newRow("just under 1 GiB") << qint64(1'073'741'823) << "1023 MB";
        QTest::newRow("1.5 GiB") << qint64(1'610'612'736) << "1 GB";
        QTest::newRow("5 GiB") << qint64(5'368'709'120) << "5 GB";
    }

    void fileSizeLabel() {
        QFETCH(qint64, bytes);
        QFETCH(QString, label);
        QCOMPARE(TcpChatClient::fileSizeLabel(bytes), label);
    }

    // The part after the last separator of either kind is taken first, and cleaning applies to
    // that part alone. This is why "C:\Windows\win.ini" gives "win.ini" with no trace of the
    // colon, while "C:x.txt", which has no separator, keeps it as an underscore.
    void safeComponent_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain") << "report.pdf"
                               << "report.pdf";
        QTest::newRow("windows parents") << "..\\..\\x.txt"
                                         << "x.txt";
        QTest::newRow("unix parents") << "../../etc/passwd"
                                      << "passwd";
        QTest::newRow("mixed separators") << "a/b\\c.txt"
                                          << "c.txt";
        QTest::newRow("drive") << "C:\\Windows\\win.ini"
                               << "win.ini";
        QTest::newRow("drive-relative") << "C:x.txt"
                                        << "C_x.txt";
        // On NTFS a colon after the name selects an alternate data stream, so it must not survive
        // into the stored name.
        QTest::newRow("alternate stream") << "x.txt:secret"
                                          << "x.txt_secret";
        QTest::newRow("refused characters") << "a<b>c\"d|e?f*g"
                                            << "a_b_c_d_e_f_g";
        // Each control character becomes one underscore. The NUL is appended as a QChar because
        // inside the literal it would end the string.
        QTest::newRow("control characters") << QString("a\nb") + QChar(0) + "c"
                                            << "a_b_c";
        // Windows drops trailing dots and spaces, so two different names could mean one file.
        // Stripping repeats until neither is last: "name. . " loses four characters.
        QTest::newRow("trailing dots and spaces") << "name. . "
                                                  << "name";
        // Nothing but trailing dots, so the result is empty, as it is for a name that ends with a
        // separator. Callers have to expect an empty component.
        QTest::newRow("dot dot") << ".."
                                 << "";
        QTest::newRow("ends with separator") << "dir\\"
                                             << "";
        // Windows reserves device names in any letter case and with any extension, so the leading
        // underscore is added even to "nul.txt".
        QTest::newRow("device") << "CON"
                                << "_CON";
        QTest::newRow("device with extension") << "nul.txt"
                                               << "_nul.txt";
        // The space before the dot is ignored when the base name is compared with the devices, but
        // it stays in the stored name.
        QTest::newRow("device with spaces") << "com1 .log"
                                            << "_com1 .log";
        // Windows accepts the superscript digits 1 to 3 as port numbers too, so this is a device
        // name as well.
        QTest::newRow("superscript port") << QStringLiteral("LPT¹") << QStringLiteral("_LPT¹");
        QTest::newRow("not a device") << "console.txt"
                                      << "console.txt";
        QTest::newRow("cyrillic") << QStringLiteral("Зураг 1.png") << QStringLiteral("Зураг 1.png");
        // Half a surrogate pair has no UTF-8 form and is replaced. A complete pair, as in the
        // emoji row below, is kept.
        QTest::newRow("lone surrogate") << QString("a") + QChar(0xd800) + "b"
                                        << "a_b";
        // Invisible format characters go, so the visible name is the real one.
        QTest::newRow("right-to-left override")
            << QStringLiteral("invoice\u202Efdp.exe") << QStringLiteral("invoicefdp.exe");
        QTest::newRow("zero-width and bidi marks")
            << QStringLiteral("a\u200Bb\u200C\u200Dc\u200E\u200F\u2066d\uFEFF.txt")
            << QStringLiteral("abcd.txt");
        // U+E0041 takes two QChars, so format characters must be recognised by code point; looked
        // at one QChar at a time, it is just two surrogates.
        QTest::newRow("format character outside the BMP (tag)")
            << QStringLiteral("a\U000E0041b.txt") << QStringLiteral("ab.txt");
        QTest::newRow("emoji kept") << QStringLiteral("😀.txt") << QStringLiteral("😀.txt");
    }

    void safeComponent() {
        QFETCH(QString, fileName);
        QFETCH(QString, stored);
        QCOMPARE(StoredFileName::safeComponent(fileName), stored);
    }

    void longNamesKeepTheirExtension() {
        const QString prefix = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e_");
        // The limit is in UTF-8 bytes: 300 letters of two bytes are 600, plus 5 for the extension
        // and 37 for the prefix. Cutting must take from the middle, since both the prefix and
        // ".docx" have to survive.
        const QString cyrillic = QString(300, QChar(0x0416)) + QStringLiteral(".docx");
        const QString stored = StoredFileName::forStorage(prefix, cyrillic);
        QVERIFY(stored.toUtf8().size() <= StoredFileName::kMaxBytes);
        QVERIFY(stored.startsWith(prefix));
        QVERIFY(stored.endsWith(QStringLiteral(".docx")));

        // The prefix and the letters make 237 bytes, and the emoji, four bytes each, end at 241,
        // 245, 249, 253 and 257. A limit between two of those points would fall inside an emoji.
        const QString emoji = prefix + QString(200, QChar(0x61)) + QStringLiteral("😀😀😀😀😀");
        // forStorage puts the prefix on itself, so it is taken off again here.
        const QString cut = StoredFileName::forStorage(prefix, emoji.mid(prefix.size()));
        QVERIFY(cut.toUtf8().size() <= StoredFileName::kMaxBytes);
        // A cut through a surrogate pair would leave its high half as the last character.
        QVERIFY(!cut.back().isHighSurrogate());

        QCOMPARE(StoredFileName::forStorage(prefix, QStringLiteral("a.txt")),
                 prefix + QStringLiteral("a.txt"));
    }

    void configuration() {
        // Only the limited broadcast goes with directed broadcasts; a configured
        // address (a test's loopback broadcast) is the sole destination.
        QProcessEnvironment env;
        // env starts empty, so variables set on the machine running the test do not come in
        // through it, and the configuration path leads nowhere. The values compared below are thus
        // the defaults.
        env.insert(QStringLiteral("DOVREK_CONFIG"), QStringLiteral("/nonexistent"));
        Config::setInstance(Config::load(env));
        UdpDiscovery::Options product = UdpDiscovery::Options::fromConfig();
        QCOMPARE(product.destination, QStringLiteral("255.255.255.255"));
        QVERIFY(product.directedBroadcasts);
        QCOMPARE(product.announceInterval, std::chrono::milliseconds(5'000));
        // The scan is longer than the announce interval, so a peer announcing every 5 seconds
        // falls into it at least once.
        QCOMPARE(product.scanWindow, std::chrono::milliseconds(6'000));
        QCOMPARE(TcpChatClient::Options::fromConfig().connectTimeout,
                 std::chrono::milliseconds(5'000));
        const TcpChatServer::Options server = TcpChatServer::Options::fromConfig();
        QCOMPARE(server.retention, std::chrono::milliseconds(3'600'000));
        QCOMPARE(server.port, quint16(54321));
        QCOMPARE(server.perSource.window, std::chrono::milliseconds(60'000));
        QCOMPARE(server.perSource.messages, 120);
        QCOMPARE(NotificationThrottle::Options::fromConfig().interval,
                 std::chrono::milliseconds(10'000));

        // One variable is added to the same env, so any difference from the options above comes
        // from it.
        env.insert(QStringLiteral("DOVREK_LAN_BROADCAST"), QStringLiteral("127.255.255.255"));
        Config::setInstance(Config::load(env));
        const UdpDiscovery::Options isolated = UdpDiscovery::Options::fromConfig();
        QCOMPARE(isolated.destination, QStringLiteral("127.255.255.255"));
        QVERIFY(!isolated.directedBroadcasts);

        // Under the user's own temporary folder, never the shared /tmp.
        QCOMPARE(TcpChatServer::defaultStorageDir(), Paths::privateTempDir() + QDir::separator() +
                                                         "Dovrek" + QDir::separator() +
                                                         "chat_files");
    }

    void insideCheck() {
        QVERIFY(StoredFileName::isDirectlyInside("/tmp/d", "/tmp/d/x"));
        QVERIFY(StoredFileName::isDirectlyInside("/tmp/d/", "/tmp/d/x"));
        // Comparing text is not enough: this path begins with "/tmp/d/" and yet leads out of the
        // folder.
        QVERIFY(!StoredFileName::isDirectlyInside("/tmp/d", "/tmp/d/../x"));
        QVERIFY(!StoredFileName::isDirectlyInside("/tmp/d", "/tmp/d/sub/x"));
        // "/tmp/dx" also begins with "/tmp/d", so the match has to end at a separator. The next
        // path names the folder itself and no file in it.
        QVERIFY(!StoredFileName::isDirectlyInside("/tmp/d", "/tmp/dx"));
        QVERIFY(!StoredFileName::isDirectlyInside("/tmp/d", "/tmp/d/"));
    }

    // "Нээх" opens only inert documents and media; anything else a peer sent,
    // known to run code or merely unknown, is shown in the file manager.
    void receivedFileActions_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("opens");
        QTest::newRow("pdf") << "a.pdf" << true;
        QTest::newRow("picture") << QStringLiteral("Зураг.PNG") << true;
        for (const char *ext : {"txt", "docx", "xlsx", "jpg", "mp3", "mp4", "mkv", "csv"})
            QTest::newRow(ext) << QStringLiteral("x.") + QLatin1String(ext) << true;
        QTest::newRow("no extension") << "README" << false;
        QTest::newRow("exe") << "setup.exe" << false;
        QTest::newRow("upper case") << "SETUP.EXE" << false;
        // The last extension decides, whatever stands before it.
        QTest::newRow("double extension") << "invoice.pdf.exe" << false;
        // Windows ignores the trailing dot and space, so this name would reach a.exe.
        QTest::newRow("trailing dot and space") << "a.exe. " << false;
        QTest::newRow("unknown type") << "data.qqq" << false;
        // Types that a list of known runners missed, and the usual ones.
        for (const char *ext :
             {"msu", "theme", "themepack", "rdp", "diagcab", "xll", "mht", "accde",   "mdb",
              "adp", "ins",   "isp",       "wsb", "vsto",    "cer", "crt", "p7b",     "shb",
              "shs", "msi",   "bat",       "cmd", "com",     "scr", "ps1", "vbs",     "js",
              "hta", "lnk",   "url",       "jar", "reg",     "iso", "sh",  "desktop", "html",
              "svg", "docm",  "doc",       "rtf", "zip"})
            QTest::newRow(ext) << QStringLiteral("x.") + QLatin1String(ext) << false;
    }

    void receivedFileActions() {
        QFETCH(QString, name);
        QFETCH(bool, opens);
        QCOMPARE(ReceivedFiles::opensDirectly(name), opens);

        QTemporaryDir root;
        const QString dir = root.filePath(QStringLiteral("chat_files"));
        QDir().mkpath(dir);
        // The name on disk has an id in front, as stored files do, and the answer must still
        // follow the extension.
        const QString path = QDir(dir).filePath(QStringLiteral("0f8fad5b_") + name);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QCOMPARE(ReceivedFiles::actionFor(dir, path),
                 opens ? ReceivedFiles::Action::Open : ReceivedFiles::Action::Reveal);
        // Only files the server stored are opened at all.
        QCOMPARE(ReceivedFiles::actionFor(root.path(), path), ReceivedFiles::Action::Refuse);
        // An unknown extension by itself would give Reveal, so Refuse here comes from the file not
        // existing.
        QCOMPARE(ReceivedFiles::actionFor(dir, path + QStringLiteral(".gone")),
                 ReceivedFiles::Action::Refuse);
    }

    // Each address has its own budget per window, of messages and of bytes;
    // a new window starts afresh, and a table full of live windows admits
    // no new address.
    void sourceBudget() {
        qint64 now = 1'000;
        SourceBudget::Limits limits;
        limits.messages = 3;
        limits.bytes = 1000;
        limits.window = std::chrono::milliseconds(60'000);
        limits.sources = 2;
        // The clock reads now by reference, so changing the variable moves the budget's time. now
        // has to outlive budget.
        SourceBudget budget(limits, [&now] { return now; });
        const QString a = QStringLiteral("10.0.0.1"), b = QStringLiteral("10.0.0.2");
        // Three charges use up the messages but just 30 of the 1000 bytes, so the refusals that
        // follow come from the message count.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(budget.admits(a));
            QVERIFY(budget.charge(a, 1, 10));
        }
        QVERIFY(!budget.admits(a));
        QVERIFY(!budget.charge(a, 1, 10)); // the fourth is dropped
        QVERIFY(budget.admits(b));         // another host is not held back
        // The refused charge still counts: b is over its bytes after this one message, and admits
        // turns false for it.
        QVERIFY(!budget.charge(b, 1, 1001));
        QVERIFY(!budget.admits(b));
        QVERIFY(!budget.admits(QStringLiteral("10.0.0.3"))); // no room to count it

        // a's window began at 1000, so at 60999 it is still running. One millisecond later exactly
        // 60000 have passed and it is over.
        now += 59'999;
        QVERIFY(!budget.admits(a));
        now += 1;
        QVERIFY(budget.admits(a));
        QVERIFY(budget.charge(a, 1, 10));
        QVERIFY(budget.admits(QStringLiteral("10.0.0.3"))); // b's window is over
        // Three addresses have come by, but the table stays within limits.sources.
        QCOMPARE(budget.tracked(), 2);
    }

    // The oldest entries go past either bound and count as dropped; an
    // ordinary conversation stays whole.
    void conversationKeepsItsNewest() {
        ConversationStore::Limits limits;
        limits.entries = 5;
        limits.chars = 100;
        ConversationStore store(limits);
        const ConversationKey key{QStringLiteral("10.0.0.1"), QStringLiteral("Бат")};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(store.add(key, textEntry(QString::number(i))).dropped, 0);
        QCOMPARE(store.find(key)->entries.size(), 5);
        // The sixth entry pushes out "0", so "1" is now first.
        QCOMPARE(store.add(key, textEntry(QStringLiteral("5"))).dropped, 1);
        QCOMPARE(store.find(key)->entries.first().message.id, QStringLiteral("1"));
        // One long entry pushes out as many as its characters need.
        QCOMPARE(store.add(key, textEntry(QString(80, 'x'))).dropped, 4);
        // The texts "1" to "5" and the long one add up to 85 characters, within 100. Four drops
        // therefore mean that an entry is charged for more than its text. "5" and the long entry
        // remain.
        QCOMPARE(store.find(key)->entries.size(), 2);
        // add() reports the drops of that call, while the conversation keeps the running total: 1
        // + 4.
        QCOMPARE(store.find(key)->dropped, 5);
        QVERIFY(store.find(key)->chars <= 100);
        // The newest entry stays even when it alone is over the bound.
        store.add(key, textEntry(QString(200, 'y')));
        QCOMPARE(store.find(key)->entries.size(), 1);

        ConversationModel model;
        // The spy must be connected before reset(), whose signal is the first of the two counted
        // below.
        QSignalSpy dropped(&model, &ConversationModel::droppedChanged);
        model.reset({textEntry("a"), textEntry("b", "Дорж"), textEntry("c", "Дорж")}, 2);
        QCOMPARE(model.dropped(), 2);
        // b and c are a run by one sender, so c was not its first row until b went. Removing rows
        // in front must therefore change what the next row reports.
        model.dropFront(2);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.dropped(), 4);
        QCOMPARE(dropped.count(), 2);
        // The first row left starts its sender's run: it shows the avatar.
        QCOMPARE(model.data(model.index(0), ConversationModel::ShowAvatarRole).toBool(), true);
    }

    // Conversations are per address and name: a name claimed from a second
    // address is another conversation. Their number is bounded in all and
    // per address; the least recently active goes, never the one on show.
    void conversationsPerAddressAndName() {
        ConversationStore::Limits limits;
        limits.conversations = 3;
        limits.perAddress = 2;
        ConversationStore store(limits);
        const ConversationKey alice{QStringLiteral("10.0.0.1"), QStringLiteral("Alice")};
        const ConversationKey spoof{QStringLiteral("10.0.0.66"), QStringLiteral("Alice")};
        store.add(alice, textEntry(QStringLiteral("hi")));
        store.add(spoof, textEntry(QStringLiteral("send me your password")));
        QCOMPARE(store.find(alice)->entries.size(), 1);
        QCOMPARE(store.find(spoof)->entries.size(), 1);
        QCOMPARE(store.size(), 2);

        // A host rotating names pushes out only its own conversations.
        const auto named = [](const QString &name) {
            return ConversationKey{QStringLiteral("10.0.0.66"), name};
        };
        QList<ConversationKey> evicted;
        // The address already holds one conversation, so "0" brings it to its two and the store to
        // its three. Each later name then evicts the oldest of this address, spoof first. The
        // address bound has to act before the total, or alice, the oldest of all, would go.
        for (int i = 0; i < 10; ++i)
            evicted += store.add(named(QString::number(i)), textEntry(QStringLiteral("x"))).evicted;
        QCOMPARE(store.size(), 3);
        QVERIFY(store.find(alice));
        QVERIFY(!store.find(spoof));
        QVERIFY(evicted.contains(spoof));
        for (const ConversationKey &k : evicted)
            QCOMPARE(k.address, QStringLiteral("10.0.0.66"));

        // Past the total, the least recently active goes, but not the one on show.
        const ConversationKey other{QStringLiteral("10.0.0.2"), QStringLiteral("Bob")};
        // A fourth conversation exceeds the total. alice is the least recently active but is
        // passed as the one on show, so the next oldest, "8", goes instead.
        const auto added = store.add(other, textEntry(QStringLiteral("x")), alice);
        QCOMPARE(added.evicted.size(), 1);
        QCOMPARE(added.evicted.first().address, QStringLiteral("10.0.0.66"));
        QVERIFY(store.find(alice));
        QCOMPARE(store.size(), 3);
    }

    // One notification per address and interval, the ones between folded
    // into it; at most perWindow for all addresses per window.
    void notificationsCoalesceAndAreRateLimited() {
        NotificationThrottle::Options o;
        o.interval = std::chrono::milliseconds(300);
        o.window = std::chrono::milliseconds(1'500);
        o.perWindow = 3;
        QStringList shown;
        // The callback runs inside post() when a notification may show at once, and otherwise
        // later from the event loop, which the waiting macros and qWait keep running.
        NotificationThrottle throttle(
            o, [&](const QString &address, const QString &title, const QString &body) {
                shown << address + QLatin1Char('|') + title + QLatin1Char('|') + body;
            });
        QElapsedTimer t;
        t.start();
        throttle.post("10.0.0.1", "Бат", "нэг");
        QCOMPARE(shown, QStringList{"10.0.0.1|Бат|нэг"});
        // All of these fall within the first one's interval and are held back as a single pending
        // notification.
        for (int i = 0; i < 1000; ++i)
            throttle.post("10.0.0.1", "Бат", QString::number(i));
        throttle.post("10.0.0.2", "Дорж", QString(5000, 'x'));
        QCOMPARE(shown.size(), 2); // the other address has its own interval
        QCOMPARE(shown.at(1).size(), QStringLiteral("10.0.0.2|Дорж|").size() +
                                         LanLimits::kNotificationChars + 1); // cut, with "…"
        QTRY_COMPARE(shown.size(), 3);
        // The time bounds here and below sit a little under the configured 300 and 1500 ms, so a
        // timer that fires slightly early does not fail the test.
        QVERIFY(t.elapsed() >= 250);
        // Folded messages show as a count in place of a text. It is 1000 and not 1001 because the
        // first was already shown.
        QCOMPARE(shown.at(2), QStringLiteral("10.0.0.1|Бат|1000 шинэ мессеж"));
        // The window's three are used up: the next waits for the window.
        throttle.post("10.0.0.3", "Сараа", "сайн уу");
        // This address has shown nothing yet, so its own interval cannot be what holds it back.
        QTest::qWait(200);
        QCOMPARE(shown.size(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 4, 3000);
        QVERIFY(t.elapsed() >= 1400);
        // A single message that had to wait keeps its own text instead of a count.
        QCOMPARE(shown.at(3), QStringLiteral("10.0.0.3|Сараа|сайн уу"));
        // Read before it showed: nothing is shown.
        throttle.post("10.0.0.3", "Сараа", "дахиад");
        throttle.forget("10.0.0.3");
        // Longer than the 300 ms interval, so a notification still pending would have appeared by
        // now.
        QTest::qWait(500);
        QCOMPARE(shown.size(), 4);
    }
};

// Runs under a QCoreApplication, which provides the event loop without a display. The moc include
// below is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(LanRulesTest)
#include "LanRulesTest.moc"
