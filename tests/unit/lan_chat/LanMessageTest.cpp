/*
 * Pins down how a chat message is written as one JSON object and read back, with its timestamps.
 * Small helpers build a fixed message or a minimal valid header, and the tests vary one thing at a
 * time from there. Writing is compared byte by byte, while reading goes through
 * ChatMessage::tryFromBytes, which has to return an empty optional for a bad header and a message
 * for a tolerable one. Times are built as local times, so rows whose input carries an offset hold
 * only when the process runs in the Europe/Berlin zone.
 */
#include "features/lan_chat/models/ChatMessage.h"

#include "core/config/Error.h"

#include <QTest>

#ifdef Q_OS_WIN
#include <ctime>
#endif

using namespace dovrek;

// addColumn and QFETCH carry values through Qt's meta-type system, so a column type has to be
// declared to it before its first use. The macro must stand outside any namespace, hence the full
// names.
Q_DECLARE_METATYPE(dovrek::Timestamp)
Q_DECLARE_METATYPE(dovrek::MessageType)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// Builds a local time from whole milliseconds plus the microseconds below them: ms 512 with us 7
// stands for .512007 of a second.
Timestamp at(int y, int mo, int d, int h, int mi, int s, int ms, int us = 0) {
    return Timestamp(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime), us);
}

// The type is left at its default, which the tests expect to be written as "text". The text is
// always set, even when empty; a test that needs a null text has to reset it.
ChatMessage textMessage(const QString &text) {
    ChatMessage m;
    m.id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    m.sender = QStringLiteral("Bat");
    m.text = text;
    m.timestamp = at(2024, 5, 1, 14, 3, 22, 512);
    return m;
}

// Adds extra members after the three that a header cannot do without. The argument must bring its
// own leading comma, or be empty; a lone comma gives the trailing-comma error on purpose. None of
// the three names is sent again, so a row fails or passes by its added part.
QByteArray header(const QByteArray &fields) {
    return "{\"id\":\"a\",\"sender\":\"b\",\"timestamp\":\"2024-05-01T14:03:22.512\"" + fields +
           "}";
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills a table first, and the slot without that ending then runs once for each row of it.
class LanMessageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
#ifdef Q_OS_WIN
        // Windows keeps the time zone in its settings (wine takes it from the host's TZ); its
        // C runtime would read TZ itself, knows no zone names and falls back to UTC.
        qunsetenv("TZ");
        // The runtime keeps the zone it has already worked out, so it has to read the environment
        // again, and only after TZ is gone. This slot runs before the tests, so they all start
        // with the same zone.
        _tzset();
#endif
    }

    void textHeaderHasSevenKeysInOrder() {
        const QByteArray bytes = textMessage(QStringLiteral("hi")).toBytes();
        QCOMPARE(bytes, QByteArray("{\"id\":\"0f8fad5b-d9cb-469f-a165-70867728950e\","
                                   "\"sender\":\"Bat\",\"type\":\"text\",\"text\":\"hi\","
                                   "\"fileName\":null,\"fileSize\":null,"
                                   "\"timestamp\":\"2024-05-01T14:03:22.512\"}"));
        // Walks the pairs as toJson hands them out, so the order is checked at the source as well
        // as in the bytes. A container that sorts its keys would put "fileName" first and fail
        // here.
        QStringList keys;
        for (const auto &[key, value] : textMessage({}).toJson())
            keys << key;
        QCOMPARE(keys, QStringList(
                           {"id", "sender", "type", "text", "fileName", "fileSize", "timestamp"}));
    }

    // A file message still carries all seven keys, with null for the text. The size is above
    // 4294967295, so a value squeezed through 32 bits would come out wrong.
    void fileHeaderHasNullText() {
        ChatMessage m = textMessage({});
        m.text.reset();
        m.type = MessageType::File;
        m.fileName = QStringLiteral("отчёт.pdf");
        m.fileSize = 5'368'709'120;
        // These three fields belong to the local copy only. They are filled in so that the exact
        // comparison below fails if one of them ever leaks into the header.
        m.localPath = QStringLiteral("/never/on/the/wire");
        m.isMine = true;
        m.deleteAt = QDateTime::currentDateTime();
        QCOMPARE(m.toBytes(),
                 QByteArray("{\"id\":\"0f8fad5b-d9cb-469f-a165-70867728950e\",\"sender\":\"Bat\","
                            "\"type\":\"file\",\"text\":null,\"fileName\":\"") +
                     QStringLiteral("отчёт.pdf").toUtf8() +
                     QByteArray("\",\"fileSize\":5368709120,"
                                "\"timestamp\":\"2024-05-01T14:03:22.512\"}"));
    }

    void writerEscapesOnlyWhatJsonNeeds() {
        const QString text = QStringLiteral("a\b\t\n\f\r") + QChar(0x01) + QChar(0x1f) +
                             QChar(0x00) + QStringLiteral("\"\\/ é Сайн 😀") + QChar(0x7f);
        const QByteArray bytes = textMessage(text).toBytes();
        // A line break in the text must become the two characters \n, so the encoded header never
        // holds a raw newline. The round-trip test asks the same of each of its rows.
        QVERIFY(!bytes.contains('\n'));
        const QByteArray expected = QByteArray("\"text\":\"a\\b\\t\\n\\f\\r\\u0001\\u001f\\u0000"
                                               "\\\"\\\\/ ") +
                                    QStringLiteral("é Сайн 😀").toUtf8() + "\x7f\"";
        QVERIFY2(bytes.contains(expected), bytes.constData());
    }

    void roundTrip_data() {
        QTest::addColumn<ChatMessage>("message");
        auto text = [](const QString &t) {
            return textMessage(t);
        };
        QTest::newRow("cyrillic") << text(QStringLiteral("Сайн байна уу?"));
        QTest::newRow("line breaks") << text(QStringLiteral("one\ntwo\r\nthree\n"));
        QString controls;
        for (int c = 0; c < 0x20; ++c)
            controls += QChar(c);
        QTest::newRow("control characters") << text(controls);
        QTest::newRow("quotes and backslashes") << text(QStringLiteral("\"C:\\dir\\\" /x"));
        QTest::newRow("astral") << text(QStringLiteral("😀𝄞"));
        QTest::newRow("empty text") << text(QString());
        // Differs from the row above: there the optional holds an empty string, here it holds
        // nothing and is written as null.
        ChatMessage noText = text({});
        noText.text.reset();
        QTest::newRow("no text") << noText;
        ChatMessage micro = text(QStringLiteral("x"));
        // The last microsecond of a year: rounding anywhere on the way would carry through every
        // field into 2025.
        micro.timestamp = at(2024, 12, 31, 23, 59, 59, 999, 999);
        QTest::newRow("microseconds") << micro;
        ChatMessage file = text({});
        file.type = MessageType::File;
        file.text.reset();
        file.fileName = QStringLiteral("..\\..\\Зураг 1.png");
        // Zero is a real size, not a missing one. The name keeps its parent-directory parts here,
        // since the header transports it unchanged and StoredFileName deals with it later.
        file.fileSize = 0;
        QTest::newRow("file") << file;
        ChatMessage big = file;
        // 9223372036854775807 has no exact double, so this row breaks if the number is ever parsed
        // as floating point. One more is refused in badHeaders.
        big.fileSize = std::numeric_limits<qint64>::max();
        QTest::newRow("largest size") << big;
        ChatMessage name = text(QStringLiteral("hi"));
        name.sender = QStringLiteral("Бат-Эрдэнэ: \"Батаа\"");
        QTest::newRow("cyrillic sender with quotes") << name;
    }

    void roundTrip() {
        QFETCH(ChatMessage, message);
        const QByteArray bytes = message.toBytes();
        QVERIFY(!bytes.contains('\n'));
        const std::optional<ChatMessage> parsed = ChatMessage::tryFromBytes(bytes);
        QVERIFY(parsed);
        QCOMPARE(*parsed, message);
    }

    // The fraction has three digits when there are no microseconds and six when there are, with
    // zeros kept: 0 ms and 600 us give .000600. Years are padded to four digits. The text carries
    // no offset, so parsing it takes it as local time and must return the same value.
    void timestampDigits_data() {
        QTest::addColumn<Timestamp>("timestamp");
        QTest::addColumn<QString>("iso");
        QTest::newRow("whole millisecond")
            << at(2024, 5, 1, 14, 3, 22, 512) << "2024-05-01T14:03:22.512";
        QTest::newRow("zero millisecond")
            << at(2024, 5, 1, 14, 3, 22, 0) << "2024-05-01T14:03:22.000";
        QTest::newRow("microseconds")
            << at(2024, 5, 1, 14, 3, 22, 512, 7) << "2024-05-01T14:03:22.512007";
        QTest::newRow("microseconds, zero ms")
            << at(2024, 1, 2, 3, 4, 5, 0, 600) << "2024-01-02T03:04:05.000600";
        QTest::newRow("early year") << at(999, 1, 1, 0, 0, 0, 1) << "0999-01-01T00:00:00.001";
    }

    void timestampDigits() {
        QFETCH(Timestamp, timestamp);
        QFETCH(QString, iso);
        QCOMPARE(timestamp.toIsoString(), iso);
        QCOMPARE(Timestamp::parseIso(iso), std::optional<Timestamp>(timestamp));
    }

    void nowKeepsMicroseconds() {
        // The clock rarely lands on a whole millisecond; a few tries find it.
        bool sawMicroseconds = false;
        for (int i = 0; i < 50 && !sawMicroseconds; ++i)
            sawMicroseconds = Timestamp::now().microsecond() != 0;
        QVERIFY(sawMicroseconds);
        // The count since the epoch has to keep the microseconds too, so converting there and back
        // loses nothing.
        const Timestamp t = Timestamp::now();
        QCOMPARE(Timestamp::fromMicrosecondsSinceEpoch(t.toMicrosecondsSinceEpoch()), t);
    }

    // Offsets are turned into local time: 22:03 at +08:00 is 14:03 UTC and so 16:03 in Berlin, and
    // 02:03 at -0130 is 03:33 UTC and so 05:33. Digits past the sixth are cut, not rounded:
    // .123456789 becomes 123 ms and 456 us. A single digit means tenths, so .5 is 500 ms.
    void timestampParsing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Timestamp>("expected");
        // Europe/Berlin: +02:00 in May.
        QTest::newRow("zulu") << "2024-05-01T12:03:22.512Z" << at(2024, 5, 1, 14, 3, 22, 512);
        QTest::newRow("offset") << "2024-05-01T22:03:22.512+08:00"
                                << at(2024, 5, 1, 16, 3, 22, 512);
        QTest::newRow("negative offset")
            << "2024-05-01T02:03:22-0130" << at(2024, 5, 1, 5, 33, 22, 0);
        QTest::newRow("no fraction") << "2024-05-01T14:03:22" << at(2024, 5, 1, 14, 3, 22, 0);
        QTest::newRow("comma, nine digits")
            << "2024-05-01T14:03:22,123456789" << at(2024, 5, 1, 14, 3, 22, 123, 456);
        QTest::newRow("one digit") << "2024-05-01T14:03:22.5" << at(2024, 5, 1, 14, 3, 22, 500);
        QTest::newRow("basic form") << "20240501T140322.512" << at(2024, 5, 1, 14, 3, 22, 512);
        QTest::newRow("minutes only") << "2024-05-01T14:03" << at(2024, 5, 1, 14, 3, 0, 0);
        QTest::newRow("space separator") << "2024-05-01 14:03:22" << at(2024, 5, 1, 14, 3, 22, 0);
        // 02:30 does not exist in Berlin on that day: read with the winter
        // offset, it is 03:30 summer time, not a lost message.
        QTest::newRow("daylight-saving gap")
            << "2024-03-31T02:30:00.000" << at(2024, 3, 31, 3, 30, 0, 0);
    }

    void timestampParsing() {
        QFETCH(QString, text);
        QFETCH(Timestamp, expected);
        const std::optional<Timestamp> parsed = Timestamp::parseIso(text);
        QVERIFY(parsed);
        // The string is local and has no offset, so this shows that the parsed time was converted
        // and not merely equal as an instant.
        QCOMPARE(parsed->toIsoString(), expected.toIsoString());
        QCOMPARE(*parsed, expected);
    }

    // Each row must be refused as a whole; no partly filled message comes back. The byte rows
    // cover encodings that are not valid UTF-8, such as a slash spelled in two bytes, and a lead
    // byte cut off after a complete object.
    void badHeaders_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("invalid utf-8") << header(",\"text\":\"\xff\"");
        QTest::newRow("overlong utf-8") << header(",\"text\":\"\xc0\xaf\"");
        QTest::newRow("utf-8 surrogate") << header(",\"text\":\"\xed\xa0\x80\"");
        QTest::newRow("truncated utf-8") << QByteArray(header({}) + "\xd0");
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf" + header({}));
        QTest::newRow("not json") << QByteArray("hello");
        QTest::newRow("array") << QByteArray("[" + header({}) + "]");
        QTest::newRow("string") << QByteArray("\"x\"");
        QTest::newRow("number") << QByteArray("1");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("trailing garbage") << QByteArray(header({}) + "x");
        QTest::newRow("two objects") << QByteArray(header({}) + header({}));
        QTest::newRow("trailing comma") << header(",");
        QTest::newRow("single quotes") << QByteArray("{'id':'a'}");
        QTest::newRow("raw tab in string") << header(",\"text\":\"a\tb\"");
        QTest::newRow("bad escape") << header(",\"text\":\"\\x\"");
        QTest::newRow("short unicode escape") << header(",\"text\":\"\\u12\"");
        QTest::newRow("leading zero") << header(",\"fileSize\":012");
        QTest::newRow("unterminated") << QByteArray("{\"id\":\"a\"");
        // A parser that calls itself for each bracket could run out of stack on 100000 of them.
        // The row asks for an ordinary refusal instead of a crash.
        QTest::newRow("deep nesting") << QByteArray(header(",\"x\":" + QByteArray(100000, '[')));
        QTest::newRow("missing id")
            << QByteArray("{\"sender\":\"b\",\"timestamp\":\"2024-05-01T14:03:22.512\"}");
        QTest::newRow("id is a number")
            << QByteArray("{\"id\":5,\"sender\":\"b\",\"timestamp\":\"2024-05-01T14:03:22.512\"}");
        QTest::newRow("sender is null") << QByteArray(
            "{\"id\":\"a\",\"sender\":null,\"timestamp\":\"2024-05-01T14:03:22.512\"}");
        QTest::newRow("missing timestamp") << QByteArray("{\"id\":\"a\",\"sender\":\"b\"}");
        QTest::newRow("timestamp is a number")
            << QByteArray("{\"id\":\"a\",\"sender\":\"b\",\"timestamp\":1714565002}");
        // Out-of-range fields are refused rather than rolled over, so 30 February does not become
        // 1 March. A date without a time, a point without digits and text after the zone fail too,
        // as do digits outside ASCII, which Unicode also counts as digits.
        for (const char *ts :
             {"yesterday", "2024-05-01", "2024-13-01T00:00:00", "2024-02-30T00:00:00",
              "2024-05-01T24:00:00", "2024-05-01T14:60:00", "2024-05-01T14:03:22+25:00",
              "2024-05-01T14:03:22.", "2024-05-01T14:03:22Zx", "٢٠٢٤-05-01T14:03:22", ""})
            QTest::newRow(qPrintable(QStringLiteral("timestamp %1").arg(QString::fromUtf8(ts))))
                << QByteArray("{\"id\":\"a\",\"sender\":\"b\",\"timestamp\":\"" + QByteArray(ts) +
                              "\"}");
        QTest::newRow("text is a number") << header(",\"text\":5");
        QTest::newRow("text is an object") << header(",\"text\":{}");
        QTest::newRow("fileName is a bool") << header(",\"fileName\":true");
        QTest::newRow("fileSize is a string") << header(",\"fileSize\":\"12\"");
        // A size must be written as a plain integer. 12.0 and 1e3 are refused although their
        // values are whole, and 9223372036854775808 is one past the largest qint64.
        QTest::newRow("fileSize with a fraction") << header(",\"fileSize\":12.5");
        QTest::newRow("fileSize with a zero fraction") << header(",\"fileSize\":12.0");
        QTest::newRow("fileSize with an exponent") << header(",\"fileSize\":1e3");
        QTest::newRow("fileSize beyond 64 bits") << header(",\"fileSize\":9223372036854775808");
    }

    void badHeaders() {
        QFETCH(QByteArray, bytes);
        QVERIFY(!ChatMessage::tryFromBytes(bytes));
    }

    // What is tolerated: a missing, null, non-string or unknown type falls back to Text, and the
    // match is case-sensitive, so "FILE" is Text as well. Other fields with a wrong type are
    // refused, as badHeaders shows.
    void lenientReading_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<MessageType>("type");
        QTest::addColumn<std::optional<qint64>>("fileSize");
        QTest::newRow("type file") << header(",\"type\":\"file\",\"fileSize\":12")
                                   << MessageType::File << std::optional<qint64>(12);
        QTest::newRow("type text")
            << header(",\"type\":\"text\"") << MessageType::Text << std::optional<qint64>();
        QTest::newRow("type missing") << header({}) << MessageType::Text << std::optional<qint64>();
        QTest::newRow("type null")
            << header(",\"type\":null") << MessageType::Text << std::optional<qint64>();
        QTest::newRow("type upper case")
            << header(",\"type\":\"FILE\"") << MessageType::Text << std::optional<qint64>();
        QTest::newRow("type number")
            << header(",\"type\":1") << MessageType::Text << std::optional<qint64>();
        QTest::newRow("negative zero size")
            << header(",\"fileSize\":-0") << MessageType::Text << std::optional<qint64>(0);
        // mid(1) drops the opening brace of the minimal header, so its members continue the object
        // begun here. Whitespace around the object is allowed, while other trailing bytes are not.
        QTest::newRow("spaces, unknown keys, isMine")
            << QByteArray(" { \"isMine\" : true , \"extra\" : [1, {\"a\": null}], " +
                          header({}).mid(1) + " \r\n\t")
            << MessageType::Text << std::optional<qint64>();
        // Only the last value of a repeated key counts: the string "x" alone would get the header
        // refused, yet the 7 after it makes it valid.
        QTest::newRow("repeated key keeps last") << header(",\"fileSize\":\"x\",\"fileSize\":7")
                                                 << MessageType::Text << std::optional<qint64>(7);
    }

    void lenientReading() {
        QFETCH(QByteArray, bytes);
        QFETCH(MessageType, type);
        QFETCH(std::optional<qint64>, fileSize);
        const std::optional<ChatMessage> m = ChatMessage::tryFromBytes(bytes);
        QVERIFY(m);
        QCOMPARE(m->type, type);
        QCOMPARE(m->fileSize, fileSize);
        // One row sends isMine as true. The reader ignores it, so a sender cannot mark its message
        // as the receiver's own.
        QCOMPARE(m->isMine, false);
        QVERIFY(!m->localPath);
        QVERIFY(!m->deleteAt);
    }

    void escapesAreDecoded() {
        const auto m = ChatMessage::tryFromBytes(
            header(",\"text\":\"\\u0421\\u0430\\/\\ud83d\\ude00\\n\",\"fileName\":\"\\ud800x\""));
        QVERIFY(m);
        QCOMPARE(*m->text, QStringLiteral("Са/😀\n"));
        QCOMPARE(m->fileName->size(), 2); // a lone surrogate is kept as sent
    }

    void parsedMessageIsNeverMine() {
        ChatMessage mine = textMessage(QStringLiteral("hi"));
        mine.isMine = true;
        const auto parsed = ChatMessage::tryFromBytes(mine.toBytes());
        QVERIFY(parsed);
        QCOMPARE(parsed->isMine, false);
        QCOMPARE(parsed->sender, mine.sender);
    }

    // fromJson reports a bad field by throwing, where tryFromBytes returns nothing. The message
    // has to name the field. QFAIL leaves the function, so a missing exception cannot slip through
    // to the checks below.
    void fromJsonThrowsValidation() {
        QVariantMap map{{"id", "a"}, {"sender", "b"}, {"timestamp", "not a time"}};
        try {
            ChatMessage::fromJson(map);
            QFAIL("no error");
        } catch (const Error &e) {
            QCOMPARE(e.kind(), Error::Kind::Validation);
            QVERIFY(e.message().contains("timestamp"));
        }
        // The same map with only the time put right is accepted, which shows that the time was the
        // sole reason for the error.
        map["timestamp"] = "2024-05-01T14:03:22.512";
        map["fileSize"] = qint64(3);
        QCOMPARE(ChatMessage::fromJson(map).fileSize, std::optional<qint64>(3));
    }
};

QTEST_GUILESS_MAIN(LanMessageTest)
#include "LanMessageTest.moc"
