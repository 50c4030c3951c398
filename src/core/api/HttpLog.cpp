#include "HttpLog.h"

#include "ApiTypes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcHttp, "dovrek.http")

namespace dovrek {

const QString HttpLog::kMask = QStringLiteral("***");

namespace {

constexpr int kIndent = 4;

QString cut(const QString &line, int width) {
    if (line.size() <= width)
        return line;
    return line.left(width - 1) + QChar(0x2026);
}

// Wraps compact text into lines and stops after kMaxBodyChars.
QStringList wrapped(const QString &text) {
    const int width = HttpLog::kWidth - kIndent;
    QStringList lines;
    const QString shown = text.left(HttpLog::kMaxBodyChars);
    for (const QString &paragraph : shown.split(QLatin1Char('\n'))) {
        for (qsizetype at = 0; at < paragraph.size(); at += width)
            lines << paragraph.mid(at, width);
    }
    if (text.size() > shown.size())
        lines << QStringLiteral("... (%1 more characters)").arg(text.size() - shown.size());
    return lines;
}

} // namespace

// Values that grant something to whoever reads them: the bearer tokens, the
// card payment's client secret (and any other secret, whatever its
// spelling), application licence keys, the sign-in session (whoever polls it
// receives the tokens) and its address, which carries it, download addresses,
// which are pre-signed, and the card service's payment method, which holds
// card details.
bool HttpLog::isSecretKey(const QString &key) {
    static const QStringList keys{QStringLiteral("accessToken"),
                                  QStringLiteral("refreshToken"),
                                  QStringLiteral("licenseKey"),
                                  QStringLiteral("sessionId"),
                                  QStringLiteral("authUrl"),
                                  QStringLiteral("url"),
                                  QStringLiteral("downloadUrl"),
                                  QStringLiteral("payment_method"),
                                  QStringLiteral("payment_method_data")};
    return keys.contains(key) || key.endsWith(QLatin1String("_secret"), Qt::CaseInsensitive) ||
           key.endsWith(QLatin1String("Secret"));
}

// People's data: e-mail addresses, names, chat texts and the names of the
// files they send. The log shows only how long such a value is.
bool HttpLog::isPersonalKey(const QString &key) {
    static const QStringList keys{QStringLiteral("email"),     QStringLiteral("displayName"),
                                  QStringLiteral("nickname"),  QStringLiteral("text"),
                                  QStringLiteral("filename"),  QStringLiteral("fileName"),
                                  QStringLiteral("avatarUrl"), QStringLiteral("fileUrl")};
    return keys.contains(key);
}

QString HttpLog::shapeOf(const QString &text) {
    return QStringLiteral("(%1 chars)").arg(text.size());
}

QString HttpLog::shownUrl(const QUrl &url) {
    static const QRegularExpression session(QStringLiteral("(/auth/google/status/)[^/]+"));
    QString path = url.path(QUrl::PrettyDecoded);
    path.replace(session, QStringLiteral("\\1") + kMask);
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                               QUrl::RemoveFragment | QUrl::StripTrailingSlash) +
           path;
}

QJsonValue HttpLog::masked(const QJsonValue &value) {
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (isSecretKey(it.key()))
                it.value() = kMask;
            else if (isPersonalKey(it.key()) && it.value().isString())
                it.value() = shapeOf(it.value().toString());
            else
                it.value() = masked(it.value());
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = masked(*it);
        return array;
    }
    return value;
}

QString HttpLog::maskedText(const QString &text) {
    // A value that is a string is masked up to its closing quote (or the end
    // of the cut text), anything else up to the next delimiter; an object or
    // list of a secret key (the payment method) up to the end of the text,
    // since its end may have been cut off.
    static const QRegularExpression secret(
        QStringLiteral(
            R"re(("(?:accessToken|refreshToken|licenseKey|sessionId|authUrl|url|downloadUrl|\w*_secret|\w*Secret|payment_method(?:_data)?)"\s*:\s*)(?:"(?:[^"\\]|\\.)*"?|[\[{][\s\S]*|[^,}\]\s]*))re"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression personal(QStringLiteral(
        R"re(("(?:email|displayName|nickname|text|filename|fileName|avatarUrl|fileUrl)"\s*:\s*)"((?:[^"\\]|\\.)*)"?)re"));
    QString out = text;
    out.replace(secret, QStringLiteral("\\1\"") + kMask + QLatin1Char('"'));
    QString shaped;
    qsizetype from = 0;
    for (auto it = personal.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        shaped += out.mid(from, m.capturedStart() - from) + m.captured(1) + QLatin1Char('"') +
                  shapeOf(m.captured(2)) + QLatin1Char('"');
        from = m.capturedEnd();
    }
    return shaped + out.mid(from);
}

QStringList HttpLog::bodyLines(const QJsonValue &body) {
    if (body.isUndefined() || body.isNull())
        return {};
    if (body.isString())
        return wrapped(maskedText(body.toString()));
    const QJsonValue safe = masked(body);
    if (safe.isObject()) {
        const QJsonObject object = safe.toObject();
        QStringList rows;
        qsizetype chars = 0;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString row =
                it.key() + QStringLiteral(": ") + QString::fromUtf8(encodeBody(*it));
            if (chars > kMaxBodyChars) {
                rows << QStringLiteral("... (%1 more keys)").arg(object.size() - rows.size());
                break;
            }
            chars += row.size();
            rows << cut(row, kWidth - kIndent);
        }
        return rows;
    }
    QStringList lines;
    if (safe.isArray())
        lines << QStringLiteral("(%1 items)").arg(safe.toArray().size());
    return lines + wrapped(QString::fromUtf8(encodeBody(safe)));
}

void HttpLog::emitEntry(const QString &head, const QStringList &bodyLines) {
    QStringList lines{cut(head, kWidth)};
    const QString indent(kIndent, QLatin1Char(' '));
    for (const QString &line : bodyLines)
        lines << indent + line;
    qCInfo(lcHttp).noquote() << lines.join(QLatin1Char('\n'));
}

void HttpLog::request(const QByteArray &method, const QUrl &url, const QStringList &bodyLines) {
    emitEntry(QStringLiteral("--> %1 %2").arg(QString::fromLatin1(method), shownUrl(url)),
              bodyLines);
}

void HttpLog::response(const QByteArray &method, const QUrl &url, int status,
                       const QString &statusMessage, qint64 elapsedMs,
                       const QStringList &bodyLines) {
    // One multi-argument arg() so that text from the server is never re-expanded.
    emitEntry(QStringLiteral("<-- %1 %2 %3 ms %4 %5")
                  .arg(QString::number(status), statusMessage, QString::number(elapsedMs),
                       QString::fromLatin1(method), shownUrl(url)),
              bodyLines);
}

void HttpLog::failure(const QByteArray &method, const QUrl &url, const QString &what,
                      qint64 elapsedMs, const QStringList &bodyLines) {
    emitEntry(
        QStringLiteral("<-x %1 %2 ms %3 %4")
            .arg(what, QString::number(elapsedMs), QString::fromLatin1(method), shownUrl(url)),
        bodyLines);
}

} // namespace dovrek
