/*
 * Reads the starting data from two JSON files, checks it, and can enlarge it for load runs. load()
 * takes apps.json first, because the reviews and licences in people.json name apps by slug, and it
 * resolves keys and slugs to ids as it goes. Ids are computed from those keys and slugs, so the
 * same seed gives the same ids on each run. The first fault throws with the file and entry named,
 * so no half-read seed is returned. scaleUp() works on a loaded seed and tops it up to sizes that
 * grow with its factor.
 */
#include "Seed.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <stdexcept>

namespace dovrek::devserver {

namespace {

// The root of the derived ids. Changing it, or a prefix such as "user:", changes the ids made from
// it, and ids kept from an earlier run would no longer match.
const QUuid kNamespace(QStringLiteral("{5b0e8f8e-4f3a-4c7e-9d2b-6a1f0c3d9e21}"));
const QStringList kCategories{QStringLiteral("productivity"), QStringLiteral("creative"),
                              QStringLiteral("developer"),    QStringLiteral("security"),
                              QStringLiteral("utility"),      QStringLiteral("education"),
                              QStringLiteral("business")};

// Reads one seed file with checks that name the file and the entry at fault.
class Reader {
public:
    // An empty dir selects the copy built into the program as a Qt resource; otherwise the file is
    // read from that folder. The text is parsed whole, and the top level must be an object.
    Reader(const QString &dir, const QString &name)
        : m_file(name) {
        const QString path =
            dir.isEmpty() ? QStringLiteral(":/seed/") + name : dir + QLatin1Char('/') + name;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            fail(QStringLiteral("not a JSON object (%1 at %2)")
                     .arg(error.errorString())
                     .arg(error.offset));
        m_root = doc.object();
    }

    // Adds the file name, giving for example "seed apps.json: app notes: unknown category games".
    [[noreturn]] void fail(const QString &what) const {
        throw std::runtime_error(QStringLiteral("seed %1: %2").arg(m_file, what).toStdString());
    }

    // A missing key means an empty list, so a seed may leave out a whole section. An explicit null
    // is not a list and fails.
    QJsonArray array(const QString &key) const {
        const QJsonValue v = m_root.value(key);
        if (v.isUndefined())
            return {};
        if (!v.isArray())
            fail(QStringLiteral("\"%1\" must be a list").arg(key));
        return v.toArray();
    }

    QJsonObject object(const QJsonValue &v, const QString &where) const {
        if (!v.isObject())
            fail(where + QStringLiteral(" must be an object"));
        return v.toObject();
    }

    // Missing, null, empty and non-string values are all refused. Text made of blanks passes.
    QString string(const QJsonObject &o, const QString &key, const QString &where) const {
        const QJsonValue v = o.value(key);
        if (!v.isString() || v.toString().isEmpty())
            fail(QStringLiteral("%1: \"%2\" must be a non-empty string").arg(where, key));
        return v.toString();
    }

    // Absent, null and "" all come back empty, so callers tell "not given" by isEmpty().
    QString optionalString(const QJsonObject &o, const QString &key, const QString &where) const {
        const QJsonValue v = o.value(key);
        if (v.isUndefined() || v.isNull())
            return {};
        if (!v.isString())
            fail(QStringLiteral("%1: \"%2\" must be a string").arg(where, key));
        return v.toString();
    }

    // The fallback covers a missing key alone; an explicit null fails as not being a number,
    // unlike in optionalString.
    double number(const QJsonObject &o, const QString &key, const QString &where,
                  double fallback = 0) const {
        const QJsonValue v = o.value(key);
        if (v.isUndefined())
            return fallback;
        if (!v.isDouble() || v.toDouble() < 0)
            fail(QStringLiteral("%1: \"%2\" must be a number of at least 0").arg(where, key));
        return v.toDouble();
    }

    qint64 integer(const QJsonObject &o, const QString &key, const QString &where,
                   qint64 fallback = 0) const {
        const double n = number(o, key, where, double(fallback));
        // The round trip through an integer exposes fractions: 2.5 becomes 2 and no longer
        // matches, while 3.0 passes.
        if (n != double(qint64(n)))
            fail(QStringLiteral("%1: \"%2\" must be a whole number").arg(where, key));
        return qint64(n);
    }

    QStringList strings(const QJsonObject &o, const QString &key, const QString &where) const {
        QStringList out;
        const QJsonValue v = o.value(key);
        if (v.isUndefined())
            return out;
        if (!v.isArray())
            fail(QStringLiteral("%1: \"%2\" must be a list of strings").arg(where, key));
        for (const QJsonValue &item : v.toArray()) {
            if (!item.isString())
                fail(QStringLiteral("%1: \"%2\" must be a list of strings").arg(where, key));
            out << item.toString();
        }
        return out;
    }

    // An absolute createdAt wins over the relative fields. Otherwise the age is added up in
    // minutes: daysAgo 2 and minutesAgo 30 give 2 x 1440 + 30 = 2910 minutes, or 174,600,000 ms
    // before nowMs. With none of the three fields the result is nowMs itself.
    qint64 time(const QJsonObject &o, const QString &where, qint64 nowMs) const {
        if (o.contains(QStringLiteral("createdAt"))) {
            // A time written without an offset or Z is taken as local time.
            const QDateTime t = QDateTime::fromString(string(o, QStringLiteral("createdAt"), where),
                                                      Qt::ISODateWithMs);
            if (!t.isValid())
                fail(where + QStringLiteral(": \"createdAt\" is not an ISO 8601 time"));
            return t.toMSecsSinceEpoch();
        }
        const qint64 minutes = integer(o, QStringLiteral("minutesAgo"), where, 0) +
                               24 * 60 * integer(o, QStringLiteral("daysAgo"), where, 0);
        return nowMs - minutes * 60'000;
    }

private:
    QString m_file;
    QJsonObject m_root;
};

// Builds the long description of an app that brings none. It reads the name, slug, short
// description and developer from the app, so load() must have filled these before the call.
QString markdownFor(const SeedApp &app, const QString &about, const QStringList &features) {
    // Passing both texts to one arg() call fills the places in a single pass, so a "%1" inside the
    // name is left alone.
    QString md = QStringLiteral("## %1\n\n%2\n\n").arg(app.name, about);
    if (!features.isEmpty()) {
        md += QStringLiteral("### Онцлог\n\n");
        for (const QString &f : features)
            md += QStringLiteral("- %1\n").arg(f);
        md += QLatin1Char('\n');
    }
    // The single arg() fills both places with the slug.
    md += QStringLiteral(
              "### Эхлэх\n\nСуулгасны дараа `%1` програмыг нээж, анхны тохиргоогоо хийнэ үү. "
              "Тушаалын мөрөөс ажиллуулах бол:\n\n```\n%1 --help\n```\n\n")
              .arg(app.slug);
    md += QStringLiteral("> %1\n").arg(app.shortDescription);
    if (app.developer)
        md += QStringLiteral(">\n> — %1\n").arg(app.developer->displayName);
    return md;
}

} // namespace

// The id is a version 5 UUID, a hash of the namespace and the name. The "user:" prefix keeps a
// user with the key "notes" apart from an app with the slug "notes".
QString Seed::userId(const QString &key) {
    return QUuid::createUuidV5(kNamespace, QStringLiteral("user:") + key)
        .toString(QUuid::WithoutBraces);
}

QString Seed::appId(const QString &slug) {
    return QUuid::createUuidV5(kNamespace, QStringLiteral("app:") + slug)
        .toString(QUuid::WithoutBraces);
}

// Builds the whole seed or throws std::runtime_error. nowMs is the reference for relative ages, so
// one call measures them all from the same moment.
Seed Seed::load(const QString &dir, qint64 nowMs) {
    Seed seed;
    // "notes" and "my-app-2" pass; "-notes", "my--app" and "Notes" do not.
    static const QRegularExpression kSlug(QStringLiteral("^[a-z0-9]+(-[a-z0-9]+)*$"));
    static const QRegularExpression kColor(QStringLiteral("^#[0-9A-Fa-f]{6}$"));

    const Reader apps(dir, QStringLiteral("apps.json"));
    QHash<QString, SeedDeveloper> developers;
    // Developers come before the apps that refer to them by key. If a key occurs twice, the later
    // entry replaces the earlier one.
    for (const QJsonValue &v : apps.array(QStringLiteral("developers"))) {
        const QJsonObject o = apps.object(v, QStringLiteral("developer"));
        const QString key = apps.string(o, QStringLiteral("key"), QStringLiteral("developer"));
        developers.insert(key, {QUuid::createUuidV5(kNamespace, QStringLiteral("developer:") + key)
                                    .toString(QUuid::WithoutBraces),
                                apps.string(o, QStringLiteral("displayName"), key)});
    }
    // Serves twice: to find repeated slugs here, and to turn slugs into ids for people.json
    // further down.
    QHash<QString, QString> appIdsBySlug;
    for (const QJsonValue &v : apps.array(QStringLiteral("apps"))) {
        const QJsonObject o = apps.object(v, QStringLiteral("app"));
        SeedApp a;
        a.slug = apps.string(o, QStringLiteral("slug"), QStringLiteral("app"));
        const QString where = QStringLiteral("app ") + a.slug;
        if (!kSlug.match(a.slug).hasMatch())
            apps.fail(where +
                      QStringLiteral(": a slug is lower-case letters, digits and single hyphens"));
        // The id depends on the slug alone, so a repeated slug would give two apps the same id.
        if (appIdsBySlug.contains(a.slug))
            apps.fail(where + QStringLiteral(": the slug is used twice"));
        a.id = appId(a.slug);
        a.name = apps.string(o, QStringLiteral("name"), where);
        a.category = apps.string(o, QStringLiteral("category"), where);
        if (!kCategories.contains(a.category))
            apps.fail(where + QStringLiteral(": unknown category ") + a.category);
        const QString developerKey = apps.optionalString(o, QStringLiteral("developer"), where);
        // An app may have no developer, but one that names a developer must name one from the list
        // above.
        if (!developerKey.isEmpty()) {
            if (!developers.contains(developerKey))
                apps.fail(where + QStringLiteral(": unknown developer ") + developerKey);
            a.developer = developers.value(developerKey);
        }
        a.shortDescription = apps.string(o, QStringLiteral("shortDescription"), where);
        a.tags = apps.strings(o, QStringLiteral("tags"), where);
        a.priceUsd = apps.number(o, QStringLiteral("priceUsd"), where);
        a.version = apps.string(o, QStringLiteral("version"), where);
        a.installCount = apps.integer(o, QStringLiteral("installCount"), where);
        a.ratingAvg = apps.number(o, QStringLiteral("ratingAvg"), where);
        a.ratingCount = apps.integer(o, QStringLiteral("ratingCount"), where);
        // Both values are zero or neither is: an average of 4.5 from 12 ratings passes, 4.5 from 0
        // ratings and 0 from 12 ratings fail.
        if (a.ratingAvg > 5 || (a.ratingCount == 0) != (a.ratingAvg == 0))
            apps.fail(where + QStringLiteral(
                                  ": ratingAvg is 0 exactly when ratingCount is 0, and at most 5"));
        a.createdAtMs = apps.time(o, where, nowMs);
        // Less strict than the Reader's own methods: a missing flag, or one that is not a boolean,
        // reads as false without an error.
        a.featured = o.value(QStringLiteral("featured")).toBool(false);
        a.hasFreeTrial = o.value(QStringLiteral("hasFreeTrial")).toBool(false);
        // Null is tested here because integer() would refuse it; absent and null both leave the
        // field as it was.
        if (o.contains(QStringLiteral("trialDays")) &&
            !o.value(QStringLiteral("trialDays")).isNull())
            a.trialDays = int(apps.integer(o, QStringLiteral("trialDays"), where));
        const QStringList colors = apps.strings(o, QStringLiteral("colors"), where);
        // The size is tested first, since indexing a shorter list would run past its end.
        if (colors.size() != 2 || !kColor.match(colors[0]).hasMatch() ||
            !kColor.match(colors[1]).hasMatch())
            apps.fail(where + QStringLiteral(": \"colors\" must be two \"#RRGGBB\" values"));
        a.colorA = colors[0];
        a.colorB = colors[1];
        // Three pictures unless the entry says otherwise; 0 is allowed.
        a.screenshots = int(apps.integer(o, QStringLiteral("screenshots"), where, 3));
        if (a.screenshots > 8)
            apps.fail(where + QStringLiteral(": at most 8 screenshots"));
        a.longDescription = apps.optionalString(o, QStringLiteral("longDescription"), where);
        // "about" and "features" are read just in this case, so "about" is required when there is
        // no long description and ignored when there is one.
        if (a.longDescription.isEmpty())
            a.longDescription = markdownFor(a, apps.string(o, QStringLiteral("about"), where),
                                            apps.strings(o, QStringLiteral("features"), where));
        // Must come before the move on the next line, which leaves the slug and id of a
        // unspecified.
        appIdsBySlug.insert(a.slug, a.id);
        seed.apps.push_back(std::move(a));
    }

    const Reader people(dir, QStringLiteral("people.json"));
    QHash<QString, QString> userIds;
    for (const QJsonValue &v : people.array(QStringLiteral("users"))) {
        const QJsonObject o = people.object(v, QStringLiteral("user"));
        const QString key = people.string(o, QStringLiteral("key"), QStringLiteral("user"));
        SeedUser u;
        u.id = userId(key);
        u.email = people.string(o, QStringLiteral("email"), key);
        u.displayName = people.string(o, QStringLiteral("displayName"), key);
        u.role = people.string(o, QStringLiteral("role"), key);
        if (u.role != QLatin1String("user") && u.role != QLatin1String("developer") &&
            u.role != QLatin1String("admin"))
            people.fail(key + QStringLiteral(": role must be user, developer or admin"));
        u.online = o.value(QStringLiteral("online")).toBool(false);
        u.bot = o.value(QStringLiteral("bot")).toBool(false);
        // As with slugs, a repeated key would give two users the same id.
        if (userIds.contains(key))
            people.fail(key + QStringLiteral(": the key is used twice"));
        userIds.insert(key, u.id);
        seed.users.push_back(u);
    }
    // scaleUp() takes the first user as the owner of the generated data and relies on this check.
    if (seed.users.empty())
        people.fail(QStringLiteral("at least one user is needed"));
    // Turns the user key in the given field into an id. It looks in userIds, so the sections using
    // it have to follow the loop over the users.
    const auto user = [&](const QJsonObject &o, const QString &field, const QString &where) {
        const QString key = people.string(o, field, where);
        if (!userIds.contains(key))
            people.fail(where + QStringLiteral(": unknown user ") + key);
        return userIds.value(key);
    };
    // The same for app slugs, with the map filled from apps.json; faults are reported against
    // people.json, where the reference stands.
    const auto app = [&](const QJsonObject &o, const QString &where) {
        const QString slug = people.string(o, QStringLiteral("app"), where);
        if (!appIdsBySlug.contains(slug))
            people.fail(where + QStringLiteral(": unknown app ") + slug);
        return appIdsBySlug.value(slug);
    };
    for (const QJsonValue &v : people.array(QStringLiteral("friendships"))) {
        const QJsonObject o = people.object(v, QStringLiteral("friendship"));
        // The pair is stored in the order written, so code looking for a user's friends has to
        // check both ends, as scaleUp() does.
        seed.friendships.emplace_back(user(o, QStringLiteral("a"), QStringLiteral("friendship")),
                                      user(o, QStringLiteral("b"), QStringLiteral("friendship")));
    }
    for (const QJsonValue &v : people.array(QStringLiteral("requests"))) {
        const QJsonObject o = people.object(v, QStringLiteral("request"));
        seed.requests.push_back({user(o, QStringLiteral("from"), QStringLiteral("request")),
                                 user(o, QStringLiteral("to"), QStringLiteral("request")),
                                 people.time(o, QStringLiteral("request"), nowMs)});
    }
    for (const QJsonValue &v : people.array(QStringLiteral("messages"))) {
        const QJsonObject o = people.object(v, QStringLiteral("message"));
        seed.messages.push_back(
            {user(o, QStringLiteral("from"), QStringLiteral("message")),
             user(o, QStringLiteral("to"), QStringLiteral("message")),
             people.string(o, QStringLiteral("text"), QStringLiteral("message")),
             people.time(o, QStringLiteral("message"), nowMs)});
    }
    for (const QJsonValue &v : people.array(QStringLiteral("reviews"))) {
        const QJsonObject o = people.object(v, QStringLiteral("review"));
        // A missing rating falls back to 0 and is caught by the range check below.
        const qint64 rating = people.integer(o, QStringLiteral("rating"), QStringLiteral("review"));
        if (rating < 1 || rating > 5)
            people.fail(QStringLiteral("review: rating must be 1 to 5"));
        seed.reviews.push_back(
            {app(o, QStringLiteral("review")),
             user(o, QStringLiteral("user"), QStringLiteral("review")), int(rating),
             people.optionalString(o, QStringLiteral("comment"), QStringLiteral("review")),
             people.time(o, QStringLiteral("review"), nowMs)});
    }
    for (const QJsonValue &v : people.array(QStringLiteral("licenses"))) {
        const QJsonObject o = people.object(v, QStringLiteral("license"));
        seed.licenses.push_back({user(o, QStringLiteral("user"), QStringLiteral("license")),
                                 app(o, QStringLiteral("license"))});
    }
    // Messages are kept in the order they were written.
    std::stable_sort(
        seed.messages.begin(), seed.messages.end(),
        [](const SeedMessage &a, const SeedMessage &b) { return a.createdAtMs < b.createdAtMs; });
    return seed;
}

// Adds what is lacking to reach the sizes for this factor and removes nothing; a factor of 1 or
// less changes nothing. It needs at least one user, which load() ensures.
void Seed::scaleUp(int factor, qint64 nowMs) {
    if (factor <= 1 || apps.empty())
        return;
    // Generated apps copy a seed app's facts and pictures under a new slug,
    // older than every seed app, so the seed's own apps stay first.
    const std::size_t seedApps = apps.size();
    // Starts at nowMs, so the result is never later than now, even if a seed app is dated in the
    // future.
    qint64 oldest = nowMs;
    for (const SeedApp &a : apps)
        oldest = std::min(oldest, a.createdAtMs);
    // Goes round the seed apps in turn. With 4 seed apps and factor 2 the target is 20: n = 4
    // copies the first app with number 4 / 4 + 1 = 2, and n = 8 copies it again with number 3. A
    // seed that already has enough apps gets no copies.
    for (std::size_t n = seedApps; n < std::size_t(10) * factor; ++n) {
        SeedApp a = apps[n % seedApps];
        // Keeps the original slug for the pictures, so it has to be set before the slug gets its
        // number.
        a.picturesOf = a.slug;
        const QString number = QString::number(n / seedApps + 1);
        a.slug += QLatin1Char('-') + number;
        // Derived again from the new slug; otherwise the copy would share the id of its original.
        a.id = appId(a.slug);
        a.name += QLatin1Char(' ') + number;
        a.featured = false;
        // n is at least 1 here, so each copy is older than the oldest seed app, and later copies
        // are older still.
        a.createdAtMs = oldest - qint64(n) * 60'000;
        apps.push_back(std::move(a));
    }

    // Fixed before users are added, so that the avatars below are borrowed from seed users and not
    // from generated ones.
    const std::size_t seedUsers = users.size();
    // A copy, not a reference, because adding users may move the vector's contents.
    const QString ownerId = users.front().id;
    // Appends one user and returns its id. The kind is part of the key, so friend 1
    // ("scale-friend-1") and asker 1 ("scale-asker-1") get different ids and addresses.
    const auto generated = [&](const QString &kind, const QString &name, int n) {
        SeedUser u;
        const QString key = QStringLiteral("scale-%1-%2").arg(kind).arg(n);
        u.id = userId(key);
        u.email = key + QStringLiteral("@scale.dovrek.test");
        // The number is padded to four digits, so 7 becomes 0007.
        u.displayName = QStringLiteral("%1 %2").arg(name).arg(n, 4, 10, QLatin1Char('0'));
        u.role = QStringLiteral("user");
        u.online = n % 5 == 0;
        u.avatarOf = users[std::size_t(n) % seedUsers].id;
        users.push_back(u);
        return u.id;
    };
    const auto count = [&](const auto &list, const auto &mine) {
        return int(std::count_if(list.begin(), list.end(), mine));
    };
    // Counted before any are added. With factor 5 the target is 10 friends; if the seed gives the
    // owner 4, the loop below makes 6.
    const int friends = count(
        friendships, [&](const auto &f) { return f.first == ownerId || f.second == ownerId; });
    // Stays empty when the seed already has enough friends, and then no conversation is generated.
    QString talker;
    for (int n = 1; n <= 2 * factor - friends; ++n) {
        const QString id = generated(QStringLiteral("friend"), QStringLiteral("Найз"), n);
        friendships.emplace_back(ownerId, id);
        if (talker.isEmpty())
            talker = id;
    }
    // Requests sent to the owner count, not those the owner sent. With factor 5 and 2 in the seed,
    // 3 are added, dated 1, 2 and 3 minutes ago.
    const int requestsIn = count(requests, [&](const SeedRequest &r) { return r.toId == ownerId; });
    for (int n = 1; n <= factor - requestsIn; ++n)
        requests.push_back({generated(QStringLiteral("asker"), QStringLiteral("Хүсэлт"), n),
                            ownerId, nowMs - qint64(n) * 60'000});
    // One long conversation with the first generated friend, a message a
    // minute, the newest just now; every seventh runs over several lines, as
    // real conversations have rows of different heights.
    const int length = 20 * factor;
    // Runs from oldest to newest. With factor 2 there are 40 messages, the first dated 40 minutes
    // before nowMs and the last 1 minute before it.
    for (int n = 0; n < length && !talker.isEmpty(); ++n) {
        // The owner writes messages 1, 4, 7 and so on, and the friend writes the two in between.
        const bool mine = n % 3 == 0;
        QString text = QStringLiteral("Мессеж %1").arg(n + 1);
        // Picks n = 3, 10, 17, that is messages 4, 11 and 18, and adds three more lines to each.
        if (n % 7 == 3)
            text += QStringLiteral("\nӨнөөдөр уулзах уу? Би 3 цагт чөлөөтэй, дараа нь ажилтай.")
                        .repeated(3);
        messages.push_back({mine ? ownerId : talker, mine ? talker : ownerId, text,
                            nowMs - qint64(length - n) * 60'000});
    }
    // Sorted again because the generated messages were appended after seed messages that may be
    // newer. Messages with equal times keep their order.
    std::stable_sort(
        messages.begin(), messages.end(),
        [](const SeedMessage &a, const SeedMessage &b) { return a.createdAtMs < b.createdAtMs; });
}

} // namespace dovrek::devserver
