/*
 * Checks JSON records from the backend field by field and describes what is wrong with them,
 * giving an empty string for a good record. Each record function puts a local Check over the
 * object, calls one method per field and returns the joined faults. Checking goes on after a
 * fault, so one failure lists everything wrong with a record. Rules that the field methods cannot
 * express, such as ranges or one field depending on another, are tested in the record function and
 * reported through fault(). Fields that are not named are ignored, so the server may add new ones.
 */
#include "Contract.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace dovrek::test::contract {

namespace {

// Collects the faults of one record.
class Check {
public:
    explicit Check(const QJsonObject &o)
        : m_o(o) {}

    void string(const char *key, bool nullable = false) {
        // A missing key reads as undefined, for which isNull() is false. A nullable field must
        // therefore still be present, and the same holds in the other methods with this flag.
        const QJsonValue v = value(key);
        if (!(v.isString() || (nullable && v.isNull())))
            fault(key, nullable ? "a string or null" : "a string");
    }
    void nonEmptyString(const char *key) {
        if (!value(key).isString() || value(key).toString().isEmpty())
            fault(key, "a non-empty string");
    }
    void boolean(const char *key, bool nullable = false) {
        const QJsonValue v = value(key);
        if (!(v.isBool() || (nullable && v.isNull())))
            fault(key, "a boolean");
    }
    void integer(const char *key, bool nullable = false) {
        const QJsonValue v = value(key);
        if (nullable && v.isNull())
            return;
        // JSON has a single number type, so whole numbers are told by value: 4.0 passes, while 4.5
        // truncates to 4 and is a fault.
        if (!v.isDouble() || std::trunc(v.toDouble()) != v.toDouble())
            fault(key, "an integer");
    }
    void number(const char *key) {
        if (!value(key).isDouble())
            fault(key, "a number");
    }
    void strings(const char *key) {
        const QJsonValue v = value(key);
        // The loop cannot catch a value that is no list, as toArray() makes it empty. An empty
        // list passes.
        bool ok = v.isArray();
        for (const QJsonValue &item : v.toArray())
            ok = ok && item.isString();
        if (!ok)
            fault(key, "a list of strings");
    }
    void time(const char *key) {
        if (!isUtcTime(value(key)))
            fault(key, "an ISO 8601 UTC time");
    }
    void httpsUrl(const char *key) {
        // The prefix ends at the colon because the port is left open. A value that is not a string
        // reads as empty and fails.
        if (!value(key).toString().startsWith(QLatin1String("https://127.0.0.1:")))
            fault(key, "an https address on this server");
    }
    void oneOf(const char *key, const QStringList &values, bool nullable = false) {
        const QJsonValue v = value(key);
        // A null reads as an empty string, which is in none of the lists, so it passes only
        // through the flag. The temporary bytes last until fault() returns, and by then their text
        // has been copied.
        if (!((nullable && v.isNull()) || values.contains(v.toString())))
            fault(key, ("one of " + values.join(QLatin1Char('/'))).toUtf8().constData());
    }
    void fault(const char *key, const char *expected) {
        // Both places are filled by one arg() call, so a percent sign in the first text is not
        // taken for a placeholder. A result reads: "rating" is not 1 to 5.
        m_faults
            << QStringLiteral("\"%1\" is not %2").arg(QLatin1String(key), QLatin1String(expected));
    }
    QJsonValue value(const char *key) const { return m_o.value(QLatin1String(key)); }
    QString result() const { return m_faults.join(QStringLiteral("; ")); }

private:
    // A reference, so the record has to outlive the Check made from it.
    const QJsonObject &m_o;
    QStringList m_faults;
};

} // namespace

// The pattern fixes the form, with three digits of milliseconds and a closing Z, so an offset such
// as +08:00 is refused. Parsing then rejects impossible dates: 2024-02-30T10:00:00.000Z fits the
// pattern but is no valid day.
bool isUtcTime(const QJsonValue &v) {
    static const QRegularExpression kForm(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$)"));
    return v.isString() && kForm.match(v.toString()).hasMatch() &&
           QDateTime::fromString(v.toString(), Qt::ISODateWithMs).isValid();
}

QString app(const QJsonObject &o) {
    Check c(o);
    c.nonEmptyString("id");
    c.nonEmptyString("slug");
    c.nonEmptyString("name");
    c.string("shortDescription");
    c.string("longDescription");
    c.oneOf("category",
            {QStringLiteral("productivity"), QStringLiteral("creative"),
             QStringLiteral("developer"), QStringLiteral("security"), QStringLiteral("utility"),
             QStringLiteral("education"), QStringLiteral("business")});
    c.httpsUrl("iconUrl");
    c.httpsUrl("bannerUrl");
    c.strings("screenshots");
    c.number("priceUsd");
    c.nonEmptyString("version");
    static const QRegularExpression kSha(QStringLiteral("^[0-9a-f]{64}$"));
    if (!kSha.match(o.value(QStringLiteral("checksumSha256")).toString()).hasMatch())
        c.fault("checksumSha256", "64 lower-case hex digits");
    c.integer("installCount");
    c.number("ratingAvg");
    // A missing or non-numeric value reads as 0 and passes this range, which is why number() is
    // called for it as well.
    if (o.value(QStringLiteral("ratingAvg")).toDouble() < 0 ||
        o.value(QStringLiteral("ratingAvg")).toDouble() > 5)
        c.fault("ratingAvg", "between 0 and 5");
    c.integer("ratingCount");
    c.strings("tags");
    const QJsonValue developer = o.value(QStringLiteral("developer"));
    // A missing key is neither null nor an object, so it is a fault here too.
    if (!developer.isNull() &&
        !(developer.isObject() &&
          developer.toObject().value(QStringLiteral("displayName")).isString()))
        c.fault("developer", "null or an object with a string displayName");
    c.boolean("hasFreeTrial");
    c.integer("trialDays", true);
    c.string("downloadUrl", true);
    c.string("status", true);
    return c.result();
}

QString signInUser(const QJsonObject &o) {
    Check c(o);
    c.nonEmptyString("id");
    c.nonEmptyString("email");
    c.nonEmptyString("displayName");
    c.oneOf("role", {QStringLiteral("user"), QStringLiteral("developer"), QStringLiteral("admin")});
    c.string("avatarUrl", true);
    return c.result();
}

QString onlineUser(const QJsonObject &o) {
    Check c(o);
    c.nonEmptyString("id");
    c.nonEmptyString("displayName");
    c.nonEmptyString("email");
    c.string("avatarUrl", true);
    c.boolean("isOnline", true);
    c.oneOf("friendStatus",
            {QStringLiteral("friend"), QStringLiteral("pending_received"),
             QStringLiteral("pending_sent")},
            true);
    c.string("pendingRequestId", true);
    const bool pending =
        o.value(QStringLiteral("friendStatus")).toString().startsWith(QLatin1String("pending_"));
    // Works in both directions: a pending status without a request id is a fault, and so is an id
    // beside "friend" or a null status.
    if (pending != o.value(QStringLiteral("pendingRequestId")).isString())
        c.fault("pendingRequestId", "given exactly for pending requests");
    return c.result();
}

QString friendRequest(const QJsonObject &o) {
    Check c(o);
    c.nonEmptyString("id");
    c.time("createdAt");
    // A sender that is not an object becomes an empty one, which then fails its own checks. It is
    // kept in a local because the second Check refers to it.
    const QJsonObject from = o.value(QStringLiteral("from")).toObject();
    Check f(from);
    f.nonEmptyString("id");
    f.nonEmptyString("displayName");
    f.string("avatarUrl", true);
    const QString fromFaults = f.result();
    // Faults inside the sender are folded into one about "from", so their names are not mistaken
    // for fields of the request itself.
    if (!o.value(QStringLiteral("from")).isObject() || !fromFaults.isEmpty())
        c.fault("from", "an object with id, displayName and avatarUrl");
    return c.result();
}

QString message(const QJsonObject &o) {
    Check c(o);
    c.nonEmptyString("id");
    c.nonEmptyString("senderId");
    c.string("text");
    c.time("createdAt");
    return c.result();
}

QString license(const QJsonObject &o) {
    Check c(o);
    c.nonEmptyString("id");
    c.nonEmptyString("licenseKey");
    c.boolean("isActive", true);
    // Any string passes, since the form of the time is not checked for this field.
    c.string("expiresAt", true);
    const QJsonValue app = o.value(QStringLiteral("app"));
    if (!app.isNull() &&
        !(app.isObject() && (app.toObject().value(QStringLiteral("id")).isString())))
        c.fault("app", "null or an object with a string id");
    return c.result();
}

QString review(const QJsonObject &o) {
    Check c(o);
    c.integer("rating");
    // toInt() gives 0 for a missing, non-numeric or fractional value, so a rating of 4.5 is
    // reported twice, as no integer and as out of range.
    const int rating = o.value(QStringLiteral("rating")).toInt();
    if (rating < 1 || rating > 5)
        c.fault("rating", "1 to 5");
    c.string("comment", true);
    c.time("createdAt");
    const QJsonValue user = o.value(QStringLiteral("user"));
    if (!user.isNull() &&
        !(user.isObject() && user.toObject().value(QStringLiteral("displayName")).isString()))
        c.fault("user", "null or an object with a string displayName");
    return c.result();
}

} // namespace dovrek::test::contract
