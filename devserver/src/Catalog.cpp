/*
 * Keeps the apps and their reviews in memory and turns them into the JSON that the routes send.
 * Apps sit in a vector in seed order, while reviews sit in a hash keyed by app id, so the two meet
 * only through that id. Ratings are worked out on each read from the seeded figures plus the
 * stored reviews, so adding a review needs no other update. Saving covers only what can change,
 * and restoring lays it over apps that are already loaded, so setApps() has to run before
 * restore().
 */
#include "Catalog.h"

#include "Accounts.h"
#include "Clock.h"
#include "Random.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

namespace dovrek::devserver {

// The sort names a client may send. list() has a branch for each of these except createdAt, which
// is its final else, so a new name needs a branch there as well as an entry here.
const QStringList Catalog::kSorts{QStringLiteral("createdAt"), QStringLiteral("installCount"),
                                  QStringLiteral("rating"), QStringLiteral("name")};

// Walks the apps in order and returns the first whose slug or id equals the text exactly, or null.
// The pointer leads into m_apps, so replacing or resizing that vector makes it dangle.
App *Catalog::find(const QString &slugOrId) {
    for (App &app : m_apps)
        if (app.info.slug == slugOrId || app.info.id == slugOrId)
            return &app;
    return nullptr;
}

std::pair<double, qint64> Catalog::rating(const App &app) const {
    const auto &reviews = m_reviews.value(app.info.id);
    double sum = app.info.ratingAvg * double(app.info.ratingCount);
    for (const Review &r : reviews)
        sum += r.rating;
    const qint64 count = app.info.ratingCount + qint64(reviews.size());
    // With neither seeded ratings nor reviews the division would be 0 by 0, so 0.0 is returned
    // instead. Multiplying by 10 before rounding and dividing afterwards keeps one decimal.
    return {count == 0 ? 0.0 : std::round(sum / double(count) * 10.0) / 10.0, count};
}

// Builds the one app shape shared by the list, the featured row and the single app answer. File
// names become full addresses under baseUrl, and downloadUrl stays null because installer
// addresses come from the downloads route, which checks ownership first.
QJsonObject Catalog::appJson(const App &app, const QString &baseUrl) const {
    const SeedApp &a = app.info;
    const QString assets = baseUrl + QStringLiteral("/assets/");
    QJsonArray screenshots;
    for (const QString &file : app.screenshotFiles)
        screenshots.append(assets + file);
    // Stays JSON null for an app without a developer, so the key is present either way.
    QJsonValue developer = QJsonValue::Null;
    if (a.developer)
        developer = QJsonObject{{QStringLiteral("id"), a.developer->id},
                                {QStringLiteral("displayName"), a.developer->displayName}};
    const auto [ratingAvg, ratingCount] = rating(app);
    return {
        {QStringLiteral("id"), a.id},
        {QStringLiteral("slug"), a.slug},
        {QStringLiteral("name"), a.name},
        {QStringLiteral("shortDescription"), a.shortDescription},
        {QStringLiteral("longDescription"), a.longDescription},
        {QStringLiteral("category"), a.category},
        {QStringLiteral("iconUrl"), assets + app.iconFile},
        {QStringLiteral("bannerUrl"), assets + app.bannerFile},
        {QStringLiteral("screenshots"), screenshots},
        {QStringLiteral("priceUsd"), a.priceUsd},
        {QStringLiteral("version"), a.version},
        {QStringLiteral("checksumSha256"), app.installer.sha256},
        {QStringLiteral("installCount"), a.installCount},
        {QStringLiteral("ratingAvg"), ratingAvg},
        {QStringLiteral("ratingCount"), ratingCount},
        {QStringLiteral("tags"), QJsonArray::fromStringList(a.tags)},
        {QStringLiteral("developer"), developer},
        {QStringLiteral("hasFreeTrial"), a.hasFreeTrial},
        {QStringLiteral("trialDays"),
         a.trialDays ? QJsonValue(*a.trialDays) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("downloadUrl"), QJsonValue::Null},
        {QStringLiteral("status"), QStringLiteral("published")},
        {QStringLiteral("createdAt"), isoUtc(a.createdAtMs)},
    };
}

// Filters, sorts, then cuts out one page. The caller must pass a page and limit of at least 1,
// since both are converted to unsigned numbers below. "total" counts every hit before paging, so a
// client can work out how many pages there are.
QJsonObject Catalog::list(const Query &query, const QString &baseUrl) const {
    std::vector<const App *> hits;
    const QString search = query.search.trimmed();
    for (const App &app : m_apps) {
        const SeedApp &a = app.info;
        // The category has to match exactly, including case, unlike the search below. An unset
        // category lets every app through.
        if (query.category && a.category != *query.category)
            continue;
        // The search was trimmed first, so blanks alone count as no search. Otherwise one matching
        // field or tag is enough to keep the app.
        if (!search.isEmpty()) {
            const bool match =
                a.name.contains(search, Qt::CaseInsensitive) ||
                a.slug.contains(search, Qt::CaseInsensitive) ||
                a.shortDescription.contains(search, Qt::CaseInsensitive) ||
                std::any_of(a.tags.cbegin(), a.tags.cend(),
                            [&](const QString &tag) {
                                return tag.contains(search, Qt::CaseInsensitive);
                            }) ||
                (a.developer && a.developer->displayName.contains(search, Qt::CaseInsensitive));
            if (!match)
                continue;
        }
        hits.push_back(&app);
    }
    const auto byName = [](const App *x, const App *y) {
        return x->info.name.localeAwareCompare(y->info.name) < 0;
    };
    // The sorts are stable, so apps with equal keys keep their seed order and don't move between
    // pages from one request to the next.
    if (query.sort == QLatin1String("installCount"))
        std::stable_sort(hits.begin(), hits.end(), [](const App *x, const App *y) {
            return x->info.installCount > y->info.installCount;
        });
    else if (query.sort == QLatin1String("rating"))
        std::stable_sort(hits.begin(), hits.end(), [this](const App *x, const App *y) {
            // Compares the rounded averages, the same figures the client sees, so 4.21 and 4.24
            // both count as 4.2 and tie.
            return rating(*x).first > rating(*y).first;
        });
    else if (query.sort == QLatin1String("name"))
        std::stable_sort(hits.begin(), hits.end(), byName);
    else
        std::stable_sort(hits.begin(), hits.end(), [](const App *x, const App *y) {
            return x->info.createdAtMs > y->info.createdAtMs;
        });

    QJsonArray items;
    // Page 3 with a limit of 20 starts at index 40 and ends before 60. A page past the end gives
    // an empty list with the true total, not an error.
    const size_t first = size_t(query.page - 1) * size_t(query.limit);
    for (size_t i = first; i < hits.size() && i < first + size_t(query.limit); ++i)
        items.append(appJson(*hits[i], baseUrl));
    return {{QStringLiteral("items"), items},
            {QStringLiteral("total"), qint64(hits.size())},
            {QStringLiteral("page"), query.page},
            {QStringLiteral("limit"), query.limit}};
}

QJsonArray Catalog::featured(const QString &baseUrl) const {
    QJsonArray out;
    for (const App &app : m_apps)
        if (app.info.featured)
            out.append(appJson(app, baseUrl));
    return out;
}

// Looks the author up at the time of the answer, so the review shows the user's present name and
// avatar. An author the accounts don't know gives a null user, and the review is still returned.
QJsonObject Catalog::reviewJson(const Review &review, const Accounts &accounts,
                                const QString &baseUrl) const {
    QJsonValue user = QJsonValue::Null;
    if (const User *u = accounts.user(review.userId))
        user = QJsonObject{{QStringLiteral("id"), u->id},
                           {QStringLiteral("displayName"), u->displayName},
                           {QStringLiteral("avatarUrl"), Accounts::avatarUrl(*u, baseUrl)}};
    return {{QStringLiteral("id"), review.id},
            {QStringLiteral("rating"), review.rating},
            {QStringLiteral("comment"), review.comment},
            {QStringLiteral("user"), user},
            {QStringLiteral("createdAt"), isoUtc(review.createdMs)}};
}

QJsonArray Catalog::reviews(const App &app, const Accounts &accounts,
                            const QString &baseUrl) const {
    QJsonArray out;
    const auto &reviews = m_reviews.value(app.info.id);
    // Reviews are stored oldest first, so walking backwards puts the newest at the top.
    for (auto it = reviews.crbegin(); it != reviews.crend(); ++it)
        out.append(reviewJson(*it, accounts, baseUrl));
    return out;
}

// Expects a rating already checked to be from 1 to 5. Dropping the user's earlier review and
// appending the new one keeps one review per user and the newest at the end, which reviews()
// relies on. The replacement gets a fresh id and time.
QJsonObject Catalog::addReview(const App &app, const QString &userId, int rating,
                               const QString &comment, qint64 now, const Accounts &accounts,
                               const QString &baseUrl) {
    auto &reviews = m_reviews[app.info.id];
    std::erase_if(reviews, [&](const Review &r) { return r.userId == userId; });
    reviews.push_back({randomId(QStringLiteral("rev_")), userId, rating, comment, now});
    return reviewJson(reviews.back(), accounts, baseUrl);
}

// Like addReview(), but with the time taken from the seed. Of two seeds by one user for one app,
// the later call wins, even if its date is older.
void Catalog::seedReview(const SeedReview &review) {
    auto &reviews = m_reviews[review.appId];
    std::erase_if(reviews, [&](const Review &r) { return r.userId == review.userId; });
    reviews.push_back({randomId(QStringLiteral("rev_")), review.userId, review.rating,
                       review.comment, review.createdAtMs});
    // Seeds may come in any date order, so the list is sorted again after each one to keep the
    // newest last.
    std::stable_sort(reviews.begin(), reviews.end(),
                     [](const Review &a, const Review &b) { return a.createdMs < b.createdMs; });
}

// Saves only versions, install counts and reviews, keyed by app id. Times stay in raw milliseconds
// here, unlike in the answers, because restore() reads them back as numbers.
QJsonObject Catalog::toJson() const {
    QJsonObject apps;
    for (const App &app : m_apps) {
        QJsonArray reviews;
        for (const Review &r : m_reviews.value(app.info.id))
            reviews.append(QJsonObject{{QStringLiteral("id"), r.id},
                                       {QStringLiteral("userId"), r.userId},
                                       {QStringLiteral("rating"), r.rating},
                                       {QStringLiteral("comment"), r.comment},
                                       {QStringLiteral("createdAt"), r.createdMs}});
        apps.insert(app.info.id,
                    QJsonObject{{QStringLiteral("version"), app.info.version},
                                {QStringLiteral("installCount"), app.info.installCount},
                                {QStringLiteral("reviews"), reviews}});
    }
    return {{QStringLiteral("apps"), apps}};
}

void Catalog::restore(const QJsonObject &json) {
    const QJsonObject apps = json.value(QStringLiteral("apps")).toObject();
    for (App &app : m_apps) {
        const QJsonObject saved = apps.value(app.info.id).toObject();
        // An app without a saved entry keeps its seeded version, count and reviews.
        if (saved.isEmpty())
            continue;
        if (const QString version = saved.value(QStringLiteral("version")).toString();
            !version.isEmpty())
            app.info.version = version;
        // JSON numbers are doubles, hence the casts. A missing count falls back to the one the app
        // already has.
        app.info.installCount = qint64(
            saved.value(QStringLiteral("installCount")).toDouble(double(app.info.installCount)));
        auto &reviews = m_reviews[app.info.id];
        // The saved list replaces whatever was seeded. Merging them would bring the seeded reviews
        // in a second time.
        reviews.clear();
        for (const QJsonValue &v : saved.value(QStringLiteral("reviews")).toArray()) {
            const QJsonObject r = v.toObject();
            const int stars = r.value(QStringLiteral("rating")).toInt();
            // A missing rating reads as 0, so it is dropped here along with values out of range.
            // The order is taken as saved, newest last, without sorting again.
            if (stars < 1 || stars > 5)
                continue;
            reviews.push_back({r.value(QStringLiteral("id")).toString(),
                               r.value(QStringLiteral("userId")).toString(), stars,
                               r.value(QStringLiteral("comment")).toString(),
                               qint64(r.value(QStringLiteral("createdAt")).toDouble())});
        }
    }
}

} // namespace dovrek::devserver
