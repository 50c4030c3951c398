/*
 * Feeds plain strings and byte counts to ChatText and compares what comes back, without a window
 * or a network. The rules build on each other: the size text becomes part of the file message, the
 * recogniser has to accept that message again, and the link taken from it meets a stricter check
 * before it may open. Being recognised therefore promises nothing about the link.
 */
#include "features/online_chat/ChatText.h"

#include <QTest>

using dovrek::ChatText;

// The chat window's text rules: size text, file-message recognition, the
// avatar letter and which links may leave the program.
class OnlineChatTextTest : public QObject {
    Q_OBJECT
private slots:
    void sizeText_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty file") << qint64(0) << "0.0 KB";
        QTest::newRow("1536") << qint64(1536) << "1.5 KB";
        // The unit is chosen from the byte count before rounding: 1,048,575 / 1024 is 1023.999,
        // which rounds to 1024.0 and stays in KB. One byte more switches to MB.
        QTest::newRow("just under a MiB") << qint64(1'048'575) << "1024.0 KB";
        QTest::newRow("one MiB") << qint64(1'048'576) << "1.0 MB";
        QTest::newRow("3 MiB") << qint64(3'145'728) << "3.0 MB";
        QTest::newRow("upload limit") << qint64(52'428'800) << "50.0 MB";
    }
    void sizeText() {
        QFETCH(qint64, bytes);
        QTEST(ChatText::sizeText(bytes), "text");
    }

    void fileMessage() {
        QCOMPARE(ChatText::fileMessage("a b.pdf", 1536, "https://h/f/1"),
                 QStringLiteral("📎 a b.pdf (1.5 KB)\nhttps://h/f/1"));
        QCOMPARE(ChatText::fileMessage("x.zip", 3'145'728, "https://h/f/2"),
                 QStringLiteral("📎 x.zip (3.0 MB)\nhttps://h/f/2"));
    }

    void recognition_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isFile");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("link");
        QTest::newRow("ours") << "📎 a.pdf (1.5 KB)\nhttps://h/f" << true << "📎 a.pdf (1.5 KB)"
                              << "https://h/f";
        // Recognition goes by shape alone, so typed text passes too, and the label need not hold a
        // size.
        QTest::newRow("typed by a user, same shape")
            << "📎 hi\nhttps://example.com/x" << true << "📎 hi"
            << "https://example.com/x";
        QTest::newRow("http link") << "📎 a\nhttp://h/f" << true << "📎 a"
                                   << "http://h/f";
        // The link is the second line, here "b", although the address that ends the text stands on
        // the third. isHttps refuses "b", as links_data shows.
        QTest::newRow("label of two lines: the second line is the link")
            << "📎 a\nb\nhttps://h/f" << true << "📎 a"
            << "b";
        QTest::newRow("trailing line break") << "📎 a\nhttps://h/f\n"
                                             << false << ""
                                             << "";
        QTest::newRow("space in the link") << "📎 a\nhttps://h/f g" << false << ""
                                           << "";
        QTest::newRow("other scheme") << "📎 a\njavascript:alert(1)" << false << ""
                                      << "";
        QTest::newRow("no label") << "📎 \nhttps://h/f" << false << ""
                                  << "";
        QTest::newRow("no clip") << "a\nhttps://h/f" << false << ""
                                 << "";
        QTest::newRow("one line") << "📎 https://h/f" << false << ""
                                  << "";
    }
    void recognition() {
        QFETCH(QString, text);
        QFETCH(bool, isFile);
        QCOMPARE(ChatText::isFileMessage(text), isFile);
        // Label and link are read only from recognised messages; in the other rows those columns
        // are filler.
        if (isFile) {
            QTEST(ChatText::fileLabel(text), "label");
            QTEST(ChatText::fileLink(text), "link");
        }
    }

    void links_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://127.0.0.1:8443/files/uploads/1/a.pdf" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://host/a" << true;
        QTest::newRow("http") << "http://host/a" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        // The https scheme is not enough, the address must also name a host.
        QTest::newRow("no host") << "https:///a" << false;
        QTest::newRow("not an address") << "b" << false;
    }
    void links() {
        QFETCH(QString, link);
        QTEST(ChatText::isHttps(link), "opens");
        // openLink is called only for refused links, so the tests do not open an accepted one on
        // the machine they run on.
        if (!ChatText::isHttps(link))
            QVERIFY(!ChatText::openLink(link));
    }

    void initial_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::newRow("empty") << ""
                               << "?";
        QTest::newRow("cyrillic") << "бат"
                                  << "Б";
        // This letter takes two UTF-16 units; taking the first QChar would give half a surrogate
        // pair.
        QTest::newRow("outside the basic plane") << "𝒜nna"
                                                 << "𝒜";
        // The letter comes back unescaped, so a caller that puts it into rich text has to escape
        // it.
        QTest::newRow("markup") << "<b>x"
                                << "<";
    }
    void initial() {
        QFETCH(QString, name);
        QTEST(ChatText::initial(name), "letter");
    }
};

QTEST_GUILESS_MAIN(OnlineChatTextTest)
#include "OnlineChatTextTest.moc"
