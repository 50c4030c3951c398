/*
 * Reads strict JSON into QVariant values and writes objects of simple fields back without spaces.
 * Parsing checks the whole input as UTF-8, then a recursive descent reader moves a single position
 * forward through the bytes; a nullopt from any level ends the parse with no partial result.
 * Writing walks the fields in order and picks the form from each value's type. isNull() and
 * isInteger() are shared by the writer and the chat message checks.
 */
#include "CompactJson.h"

#include <limits>

namespace dovrek {

namespace {

// Each parse method starts with m_pos on the first byte of its token and, on success, leaves it
// just past the last one. After a failure the position no longer matters, since the callers give
// up too.
class Reader {
public:
    explicit Reader(QByteArrayView in)
        : m_in(in) {}

    std::optional<QVariant> document() {
        skipSpace();
        std::optional<QVariant> v = value(0);
        if (!v)
            return std::nullopt;
        skipSpace();
        // Anything left after the value fails the document, so "{} x" and "01" are refused; for
        // "01", number() stops after the 0.
        if (m_pos != m_in.size())
            return std::nullopt;
        return v;
    }

private:
    QByteArrayView m_in;
    qsizetype m_pos = 0;

    bool atEnd() const { return m_pos >= m_in.size(); }
    // The '\0' returned at the end matches no token, so the callers need no separate end check.
    char peek() const { return atEnd() ? '\0' : m_in[m_pos]; }

    void skipSpace() {
        while (!atEnd()) {
            const char c = m_in[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_pos;
        }
    }

    bool literal(const char *word) {
        const QByteArrayView w(word);
        // This is a prefix test only: in "nullx" the x is left over, and the caller refuses it.
        if (m_in.sliced(m_pos).startsWith(w)) {
            m_pos += w.size();
            return true;
        }
        return false;
    }

    std::optional<QVariant> value(int depth) {
        // Depth starts at 0 and grows by one for each enclosing object or array. The limit bounds
        // the recursion, and so the stack that nested input can use.
        if (depth > CompactJson::kMaxDepth)
            return std::nullopt;
        switch (peek()) {
        case '{':
            return object(depth);
        case '[':
            return array(depth);
        case '"': {
            std::optional<QString> s = string();
            if (!s)
                return std::nullopt;
            return QVariant(*s);
        }
        case 't':
            if (literal("true"))
                return QVariant(true);
            return std::nullopt;
        case 'f':
            if (literal("false"))
                return QVariant(false);
            return std::nullopt;
        case 'n':
            if (literal("null"))
                return QVariant::fromValue(nullptr);
            return std::nullopt;
        default:
            // Takes digits and '-'; for any other byte, or at the end of input, number() returns
            // nullopt.
            return number();
        }
    }

    std::optional<QVariant> object(int depth) {
        ++m_pos; // '{'
        QVariantMap map;
        skipSpace();
        if (peek() == '}') {
            ++m_pos;
            return QVariant(map);
        }
        for (;;) {
            skipSpace();
            // This also refuses a trailing comma: after {"a":1, the next byte must open a key and
            // cannot close the object.
            if (peek() != '"')
                return std::nullopt;
            std::optional<QString> key = string();
            if (!key)
                return std::nullopt;
            skipSpace();
            if (peek() != ':')
                return std::nullopt;
            ++m_pos;
            skipSpace();
            std::optional<QVariant> v = value(depth + 1);
            if (!v)
                return std::nullopt;
            // A repeated key replaces the earlier value, so {"a":1,"a":2} gives 2 for "a".
            map.insert(*key, *v);
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == '}') {
                ++m_pos;
                return QVariant(map);
            }
            return std::nullopt;
        }
    }

    std::optional<QVariant> array(int depth) {
        ++m_pos; // '['
        QVariantList list;
        skipSpace();
        if (peek() == ']') {
            ++m_pos;
            return QVariant(list);
        }
        for (;;) {
            skipSpace();
            // After a comma, a ']' reaches number() and fails, so [1,] is refused, while [] was
            // handled above.
            std::optional<QVariant> v = value(depth + 1);
            if (!v)
                return std::nullopt;
            list.append(*v);
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == ']') {
                ++m_pos;
                return QVariant(list);
            }
            return std::nullopt;
        }
    }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    std::optional<char16_t> hex4() {
        if (m_pos + 4 > m_in.size())
            return std::nullopt;
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hexValue(m_in[m_pos + i]);
            if (h < 0)
                return std::nullopt;
            // "00e9" builds 0, 0, 14, 233. Four digits reach 0xFFFF at most, which fits char16_t.
            v = v * 16 + h;
        }
        m_pos += 4;
        return char16_t(v);
    }

    std::optional<QString> string() {
        ++m_pos; // opening quote
        QString out;
        qsizetype runStart = m_pos;
        // Plain bytes are copied in runs, from runStart up to m_pos. A run is flushed only at a
        // quote or a backslash, both ASCII, so a multi-byte UTF-8 sequence is never cut.
        auto flushRun = [&] {
            if (m_pos > runStart)
                out += QString::fromUtf8(m_in.sliced(runStart, m_pos - runStart));
        };
        while (!atEnd()) {
            // Unsigned, since with a signed char the bytes from 0x80 up would be negative and fail
            // the control character test below.
            const unsigned char c = static_cast<unsigned char>(m_in[m_pos]);
            if (c == '"') {
                flushRun();
                ++m_pos;
                return out;
            }
            if (c < 0x20)
                return std::nullopt;
            if (c != '\\') {
                ++m_pos;
                continue;
            }
            flushRun();
            ++m_pos;
            if (atEnd())
                return std::nullopt;
            const char e = m_in[m_pos++];
            switch (e) {
            case '"':
                out += QLatin1Char('"');
                break;
            case '\\':
                out += QLatin1Char('\\');
                break;
            case '/':
                out += QLatin1Char('/');
                break;
            case 'b':
                out += QLatin1Char('\b');
                break;
            case 'f':
                out += QLatin1Char('\f');
                break;
            case 'n':
                out += QLatin1Char('\n');
                break;
            case 'r':
                out += QLatin1Char('\r');
                break;
            case 't':
                out += QLatin1Char('\t');
                break;
            case 'u': {
                std::optional<char16_t> unit = hex4();
                if (!unit)
                    return std::nullopt;
                out += QChar(*unit);
                break;
            }
            default:
                return std::nullopt;
            }
            // The next run starts after the escape, whose source bytes must not be copied as well.
            runStart = m_pos;
        }
        return std::nullopt;
    }

    std::optional<QVariant> number() {
        const qsizetype start = m_pos;
        bool integral = true;
        if (peek() == '-')
            ++m_pos;
        if (peek() == '0') {
            ++m_pos;
        } else if (peek() >= '1' && peek() <= '9') {
            while (peek() >= '0' && peek() <= '9')
                ++m_pos;
        } else {
            return std::nullopt;
        }
        if (peek() == '.') {
            integral = false;
            ++m_pos;
            if (!(peek() >= '0' && peek() <= '9'))
                return std::nullopt;
            while (peek() >= '0' && peek() <= '9')
                ++m_pos;
        }
        if (peek() == 'e' || peek() == 'E') {
            integral = false;
            ++m_pos;
            if (peek() == '+' || peek() == '-')
                ++m_pos;
            if (!(peek() >= '0' && peek() <= '9'))
                return std::nullopt;
            while (peek() >= '0' && peek() <= '9')
                ++m_pos;
        }
        const QByteArray text = m_in.sliced(start, m_pos - start).toByteArray();
        if (integral) {
            bool ok = false;
            // 9223372036854775807 still fits; one more makes ok false and falls through to the
            // double.
            const qlonglong v = text.toLongLong(&ok);
            if (ok)
                return QVariant(qint64(v));
        }
        // Too large for 64 bits, or a fraction or exponent: a double.
        return QVariant(text.toDouble());
    }
};

void writeString(QByteArray &out, const QString &s) {
    static const char kHex[] = "0123456789abcdef";
    // Collected as UTF-16 and converted in one go, because converting single units would break
    // surrogate pairs.
    QString escaped;
    escaped.reserve(s.size() + 2);
    escaped += QLatin1Char('"');
    for (const QChar ch : s) {
        const char16_t u = ch.unicode();
        switch (u) {
        case u'"':
            escaped += QLatin1String("\\\"");
            break;
        case u'\\':
            escaped += QLatin1String("\\\\");
            break;
        case u'\b':
            escaped += QLatin1String("\\b");
            break;
        case u'\t':
            escaped += QLatin1String("\\t");
            break;
        case u'\n':
            escaped += QLatin1String("\\n");
            break;
        case u'\f':
            escaped += QLatin1String("\\f");
            break;
        case u'\r':
            escaped += QLatin1String("\\r");
            break;
        default:
            if (u < 0x20) {
                escaped += QLatin1String("\\u00");
                escaped += QLatin1Char(kHex[u >> 4]);
                escaped += QLatin1Char(kHex[u & 0xF]);
            } else {
                escaped += ch;
            }
        }
    }
    escaped += QLatin1Char('"');
    out += escaped.toUtf8();
}

void writeValue(QByteArray &out, const QVariant &v) {
    if (CompactJson::isNull(v)) {
        out += "null";
    } else if (v.typeId() == QMetaType::Bool) {
        out += v.toBool() ? "true" : "false";
    } else if (CompactJson::isInteger(v)) {
        out += QByteArray::number(v.toLongLong());
    } else if (v.typeId() == QMetaType::Double) {
        // 17 significant digits are enough to read back the same double. A whole one such as 5.0
        // is written as 5 and comes back as an integer.
        out += QByteArray::number(v.toDouble(), 'g', 17);
    } else {
        writeString(out, v.toString());
    }
}

} // namespace

std::optional<QVariant> CompactJson::parse(QByteArrayView utf8) {
    // QString::fromUtf8() replaces bad bytes instead of failing, so without this check they would
    // pass as altered text.
    if (!utf8.isValidUtf8())
        return std::nullopt;
    return Reader(utf8).document();
}

QByteArray CompactJson::writeObject(const Fields &fields) {
    QByteArray out;
    out += '{';
    bool first = true;
    for (const auto &[key, value] : fields) {
        if (!first)
            out += ',';
        first = false;
        writeString(out, key);
        out += ':';
        writeValue(out, value);
    }
    out += '}';
    return out;
}

bool CompactJson::isNull(const QVariant &value) {
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}

bool CompactJson::isInteger(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return true;
    case QMetaType::ULongLong:
        // Larger values do not fit the qint64 that the callers take with toLongLong().
        return value.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
    default:
        return false;
    }
}

} // namespace dovrek
