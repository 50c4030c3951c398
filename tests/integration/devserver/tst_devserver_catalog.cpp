// The catalogue, reviews, installer addresses and the client version of the
// development backend.
#include "Contract.h"
#include "DevServer.h"

#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QSet>
#include <QTest>

using dovrek::test::DevServer;
namespace contract = dovrek::test::contract;

// Runs one development server for the whole class and checks its answers over HTTPS: the
// catalogue, reviews, installer downloads and the client version. initTestCase starts the server
// and obtains one user's access token through the control interface; the other tests reuse both.
// The requests go to a live server that keeps its state, so a posted review, a counted download or
// a changed version is still there for the tests that run later. Qt Test runs the slots in the
// order they are declared, so moving a test can change what the next ones find.
class DevServerCatalogTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the other slots, and runs none of them if a check here fails,
    // so they can use m_server and m_token without testing them. The server needs --control
    // because tokensFor goes through the control interface. No data folder is passed, so the
    // server starts from a fresh one and the tests can expect the seeded apps and users.
    void initTestCase() {
        m_server = std::make_unique<DevServer>(QStringList{QStringLiteral("--control")});
        QVERIFY2(m_server->start(), qPrintable(m_server->stderrText()));
        m_token = m_server->tokensFor(QStringLiteral("bat@dovrek.test"))
                      .value(QStringLiteral("accessToken"))
                      .toString();
        QVERIFY(!m_token.isEmpty());
    }

    // Fetches the catalogue as a single page and checks it as a whole. Per-app facts are gathered
    // in sets and counters inside the loop and judged after it, so a duplicate shows up as a set
    // smaller than the list. The order is checked on createdAt as text, and equal neighbours pass.
    void theCatalogueLooksLikeAStore() {
        const auto r =
            m_server->get(QStringLiteral("/apps?sort=createdAt&page=1&limit=100"), m_token);
        QCOMPARE(r.status, 200);
        const QJsonArray items = r.object().value(QStringLiteral("items")).toArray();
        QVERIFY(items.size() >= 40);
        // Equal numbers prove that this page holds the entire catalogue. With 120 apps the page
        // would stop at 100 while total said 120, and the checks below would then cover just a
        // part of it.
        QCOMPARE(r.object().value(QStringLiteral("total")).toInt(), items.size());
        QSet<QString> categories, ids, slugs;
        int paid = 0, markdown = 0;
        for (const QJsonValue &v : items) {
            const QJsonObject app = v.toObject();
            // contract::app returns an empty text for an app that keeps the contract and otherwise
            // a description of the problem. The slug is put before it because the loop would not
            // show which app failed.
            QVERIFY2(contract::app(app).isEmpty(),
                     qPrintable(app.value(QStringLiteral("slug")).toString() + ": " +
                                contract::app(app)));
            categories << app.value(QStringLiteral("category")).toString();
            ids << app.value(QStringLiteral("id")).toString();
            slugs << app.value(QStringLiteral("slug")).toString();
            // The comparison adds 1 for a paid app and 0 for a free one.
            paid += app.value(QStringLiteral("priceUsd")).toDouble() > 0;
            const QString md = app.value(QStringLiteral("longDescription")).toString();
            // A heading counts at the start of a later line or at the very start of the text;
            // looking for the line break alone would miss a description that opens with its
            // heading.
            markdown +=
                md.contains(QStringLiteral("\n## ")) || md.startsWith(QStringLiteral("## "));
            QVERIFY(md.contains(QStringLiteral("\n- ")) && md.contains(QLatin1Char('`')) &&
                    md.contains(QStringLiteral("\n> ")));
        }
        QCOMPARE(categories.size(), 7);
        QCOMPARE(ids.size(), items.size());
        QCOMPARE(slugs.size(), items.size());
        // Asks for a real mix of both kinds: at least six paid apps and at least six free ones.
        // With 40 apps, paid may be 6 to 34.
        QVERIFY(paid > 5 && paid < items.size() - 5);
        QCOMPARE(markdown, items.size());
        // Newest first.
        for (int i = 1; i < items.size(); ++i)
            QVERIFY(items[i - 1].toObject().value(QStringLiteral("createdAt")).toString() >=
                    items[i].toObject().value(QStringLiteral("createdAt")).toString());
    }

    // Each query is appended to the address as written, so blanks and Cyrillic letters have to be
    // percent-encoded here already. An empty category means that the row does not check
    // categories. The slug in the last column must be on the first page, so adding many newer
    // matching apps to the seed could push it past the limit of 40.
    void filtersAndPages_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("mustContainSlug");
        QTest::newRow("category") << "category=security&sort=createdAt&page=1&limit=40"
                                  << "security"
                                  << "passvault";
        QTest::newRow("cyrillic search, other case")
            << "search=%D1%85%D0%B0%D0%BC%D0%B3%D0%B0%D0%B0%D0%BB%D0%B0%D0%B3%D1%87&sort=createdAt&"
               "page=1&limit=40"
            << ""
            << "khamgaalagch";
        // Blanks before and after the word must not keep the search from finding the app.
        QTest::newRow("search as typed, with blanks")
            << "search=%20%20taska%20&sort=createdAt&page=1&limit=40"
            << ""
            << "taska";
        // The word comes from the app's tags, so a search limited to names would fail this row.
        QTest::newRow("search in tags") << "search=kanban&sort=createdAt&page=1&limit=40"
                                        << ""
                                        << "taska";
        QTest::newRow("category and search")
            << "category=developer&search=git&sort=createdAt&page=1&limit=40"
            << "developer"
            << "git-khutuch";
    }

    // Applies two different demands to one result: the category must hold for each returned app,
    // while the expected slug has to turn up just once. Other matches are allowed, which lets the
    // seed grow without breaking the rows.
    void filtersAndPages() {
        QFETCH(QString, query);
        QFETCH(QString, category);
        QFETCH(QString, mustContainSlug);
        const auto r = m_server->get(QStringLiteral("/apps?") + query, m_token);
        QCOMPARE(r.status, 200);
        const QJsonArray items = r.object().value(QStringLiteral("items")).toArray();
        // Without this an empty answer would skip the loop, and the failure would be reported as a
        // missing slug instead of an empty list.
        QVERIFY(!items.isEmpty());
        bool found = false;
        for (const QJsonValue &v : items) {
            if (!category.isEmpty())
                QCOMPARE(v.toObject().value(QStringLiteral("category")).toString(), category);
            found =
                found || v.toObject().value(QStringLiteral("slug")).toString() == mustContainSlug;
        }
        QVERIFY(found);
    }

    // Covers two more sort orders and the edges of paging: a full page, the step from one page to
    // the next, a page past the end, and a category without apps.
    void trendingAndPaging() {
        const auto trending =
            m_server->get(QStringLiteral("/apps?sort=installCount&page=1&limit=12"), m_token);
        const QJsonArray items = trending.object().value(QStringLiteral("items")).toArray();
        // The page has to be full, which also gives the loop below eleven pairs to compare;
        // neighbours with equal install counts are accepted.
        QCOMPARE(items.size(), 12);
        for (int i = 1; i < items.size(); ++i)
            QVERIFY(items[i - 1].toObject().value(QStringLiteral("installCount")).toInteger() >=
                    items[i].toObject().value(QStringLiteral("installCount")).toInteger());

        const auto page1 = m_server->get(QStringLiteral("/apps?sort=name&page=1&limit=5"), m_token)
                               .object()
                               .value(QStringLiteral("items"))
                               .toArray();
        const auto page2 = m_server->get(QStringLiteral("/apps?sort=name&page=2&limit=5"), m_token)
                               .object()
                               .value(QStringLiteral("items"))
                               .toArray();
        QCOMPARE(page1.size(), 5);
        QCOMPARE(page2.size(), 5);
        // Guards the border between pages. With a limit of 5, page 2 has to begin at the sixth
        // app; an offset one too small would repeat the fifth, and the two ids would be equal.
        QVERIFY(page1.last().toObject().value(QStringLiteral("id")) !=
                page2.first().toObject().value(QStringLiteral("id")));
        // A page past the end is a valid request with nothing in it, so a client can page on until
        // it gets an empty list without handling an error.
        const auto beyond =
            m_server->get(QStringLiteral("/apps?sort=name&page=999&limit=5"), m_token);
        QCOMPARE(beyond.status, 200);
        QVERIFY(beyond.object().value(QStringLiteral("items")).toArray().isEmpty());
        QVERIFY(m_server->get(QStringLiteral("/apps?category=games"), m_token)
                    .object()
                    .value(QStringLiteral("items"))
                    .toArray()
                    .isEmpty());
    }

    // Each row spoils one parameter and leaves the others out, so a refusal can be traced to that
    // value. A limit of 1000 must be refused and not lowered to the largest one allowed; 100 is
    // accepted elsewhere in this class.
    void badQueries_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("unknown sort") << "sort=popularity";
        QTest::newRow("page zero") << "page=0";
        QTest::newRow("page text") << "page=one";
        QTest::newRow("limit too big") << "limit=1000";
        QTest::newRow("limit fraction") << "limit=2.5";
    }

    // The status alone is not enough: the reply must also carry a message text.
    void badQueries() {
        QFETCH(QString, query);
        const auto r = m_server->get(QStringLiteral("/apps?") + query, m_token);
        QCOMPARE(r.status, 400);
        QVERIFY(!r.message().isEmpty());
    }

    // The control interface's outage of one path: exactly that path fails,
    // for as long as asked, until it is ended.
    void pathFailure() {
        // Sends the order without a user's token and hands back the status alone, as the checks
        // need nothing else from the reply.
        const auto fail = [this](const QJsonObject &body) {
            return m_server->post(QStringLiteral("/control/path-failure"), body).status;
        };
        // Sixty seconds is far longer than the next checks take, so the outage cannot run out by
        // itself before it is ended by hand.
        QCOMPARE(fail({{"path", "/apps"}, {"status", 500}, {"seconds", 60}}), 200);
        QCOMPARE(m_server->get(QStringLiteral("/apps?sort=createdAt"), m_token).status, 500);
        // The path is compared as a whole. /apps/featured begins with the failing path and still
        // answers, while the request above fails although it carries a query.
        QCOMPARE(m_server->get(QStringLiteral("/apps/featured"), m_token).status, 200);
        // A success status is not accepted as an outage.
        QCOMPARE(fail({{"path", "/apps"}, {"status", 200}}), 400);
        // An empty path with status 0 ends the outage long before its sixty seconds are over,
        // which the next request confirms.
        QCOMPARE(fail({{"path", ""}, {"status", 0}}), 200);
        QCOMPARE(m_server->get(QStringLiteral("/apps?sort=createdAt"), m_token).status, 200);
        QCOMPARE(fail({{"path", "/apps"}, {"status", 503}, {"seconds", 1}}), 200);
        QCOMPARE(m_server->get(QStringLiteral("/apps?sort=createdAt"), m_token).status, 503);
        // Waits 100 ms beyond the one second asked for, so the outage has to end without another
        // order. The request before this line must be answered within that second, or it would
        // already see a 200.
        QTest::qWait(1100);
        QCOMPARE(m_server->get(QStringLiteral("/apps?sort=createdAt"), m_token).status, 200);
    }

    // Checks the featured list and single apps, including seeded apps with unusual values. The
    // slugs used here are fixed points of the seed: renaming one there breaks this test.
    void featuredAndSingleApps() {
        const auto featured = m_server->get(QStringLiteral("/apps/featured"), m_token);
        QCOMPARE(featured.status, 200);
        QVERIFY(featured.array().size() >= 5);
        // Comparing with an empty text instead of testing isEmpty makes a failure print the
        // contract problem itself.
        for (const QJsonValue &v : featured.array())
            QCOMPARE(contract::app(v.toObject()), QString());

        const auto bySlug = m_server->get(QStringLiteral("/apps/codetal"), m_token);
        QCOMPARE(bySlug.status, 200);
        QCOMPARE(contract::app(bySlug.object()), QString());
        const auto byId = m_server->get(QStringLiteral("/apps/") +
                                            bySlug.object().value(QStringLiteral("id")).toString(),
                                        m_token);
        // An app can be asked for by slug or by id, and both must give the same object in full.
        // This holds because nothing between the two requests changes the app, such as a download
        // that raises its install count.
        QCOMPARE(byId.object(), bySlug.object());

        // The variety a client must cope with: no developer, nothing rated,
        // no screenshots or tags, a price with one decimal, a trial.
        const QJsonObject lonely =
            m_server->get(QStringLiteral("/apps/dockview"), m_token).object();
        QCOMPARE(lonely.value(QStringLiteral("ratingCount")).toInt(), 0);
        QCOMPARE(lonely.value(QStringLiteral("installCount")).toInt(), 0);
        QVERIFY(lonely.value(QStringLiteral("screenshots")).toArray().isEmpty());
        QVERIFY(lonely.value(QStringLiteral("tags")).toArray().isEmpty());
        // The field has to be present with the value null. If it were left out, the value would be
        // undefined, for which isNull is false.
        QVERIFY(m_server->get(QStringLiteral("/apps/batarei-monitor"), m_token)
                    .object()
                    .value(QStringLiteral("developer"))
                    .isNull());
        const QJsonObject pixel =
            m_server->get(QStringLiteral("/apps/pixelforge"), m_token).object();
        // 7.5 has an exact binary form, so the price must come through JSON unchanged.
        QCOMPARE(pixel.value(QStringLiteral("priceUsd")).toDouble(), 7.5);
        QCOMPARE(m_server->get(QStringLiteral("/apps/quickdocs"), m_token)
                     .object()
                     .value(QStringLiteral("trialDays"))
                     .toInt(),
                 30);

        const auto missing = m_server->get(QStringLiteral("/apps/no-such-app"), m_token);
        QCOMPARE(missing.status, 404);
        QVERIFY(!missing.message().isEmpty());
    }

    // Requests the pictures without a token, which is what makes them public. Each must decode as
    // a PNG of the expected size, so a correct header over a broken body is not enough.
    void picturesArePublicPngs() {
        const QJsonObject app = m_server->get(QStringLiteral("/apps/taska"), m_token).object();
        struct Expect {
            QString url;
            QSize size;
        };
        // The addresses are taken from the app's own record, so the test also shows that the
        // published links lead somewhere.
        const QList<Expect> pictures{
            {app.value(QStringLiteral("iconUrl")).toString(), QSize(256, 256)},
            {app.value(QStringLiteral("bannerUrl")).toString(), QSize(1200, 400)},
            {app.value(QStringLiteral("screenshots")).toArray().first().toString(),
             QSize(960, 540)}};
        for (const Expect &e : pictures) {
            const auto r = m_server->get(e.url);
            QCOMPARE(r.status, 200);
            QCOMPARE(r.headers.value("content-type"), QByteArray("image/png"));
            // The format is named so that a picture of another kind is not accepted through
            // detection. Data that cannot be decoded gives an image of size 0 x 0, which matches
            // none of the expected sizes.
            QCOMPARE(QImage::fromData(r.body, "PNG").size(), e.size);
        }
        QCOMPARE(m_server->get(QStringLiteral("/assets/icons/missing.png")).status, 404);
        // With the slashes percent-encoded, the client does not resolve the dots away before
        // sending. The server itself has to answer 404 to a name that points out of the icons
        // folder.
        QCOMPARE(m_server->get(QStringLiteral("/assets/icons/..%2F..%2Fstate.json")).status, 404);
    }

    // Posts twice as the same user and follows the list and the rating count. The count rises by
    // one on the first post and stays there on the second, so this user must have no review of
    // taska beforehand, neither in the seed nor from an earlier test.
    void reviews() {
        DevServer &s = *m_server;
        const auto list = s.get(QStringLiteral("/apps/taska/reviews"), m_token);
        QCOMPARE(list.status, 200);
        QVERIFY(!list.array().isEmpty());
        for (const QJsonValue &v : list.array())
            QCOMPARE(contract::review(v.toObject()), QString());
        // Kept as a base, so the test does not depend on how many ratings the seed gives the app.
        const int countBefore = s.get(QStringLiteral("/apps/taska"), m_token)
                                    .object()
                                    .value(QStringLiteral("ratingCount"))
                                    .toInt();

        const auto posted =
            s.post(QStringLiteral("/apps/taska/reviews"),
                   QJsonObject{{"rating", 2}, {"comment", "Хар горим хэрэгтэй."}}, m_token);
        QCOMPARE(posted.status, 201);
        // The list is newest first, so the review just posted must be at its head.
        const QJsonObject newest =
            s.get(QStringLiteral("/apps/taska/reviews"), m_token).array().first().toObject();
        QCOMPARE(newest.value(QStringLiteral("comment")).toString(),
                 QStringLiteral("Хар горим хэрэгтэй."));
        QCOMPARE(newest.value(QStringLiteral("rating")).toInt(), 2);
        // The request named no author; the server has to derive it from the token.
        QCOMPARE(newest.value(QStringLiteral("user"))
                     .toObject()
                     .value(QStringLiteral("displayName"))
                     .toString(),
                 QStringLiteral("Бат-Эрдэнэ Ганбаатар"));
        QCOMPARE(s.get(QStringLiteral("/apps/taska"), m_token)
                     .object()
                     .value(QStringLiteral("ratingCount"))
                     .toInt(),
                 countBefore + 1);

        // A second review by the same user replaces the first; an empty
        // comment is fine.
        QCOMPARE(s.post(QStringLiteral("/apps/taska/reviews"),
                        QJsonObject{{"rating", 5}, {"comment", ""}}, m_token)
                     .status,
                 201);
        // Still one more than at the start. If the second post had been added beside the first,
        // the count would be countBefore + 2.
        QCOMPARE(s.get(QStringLiteral("/apps/taska"), m_token)
                     .object()
                     .value(QStringLiteral("ratingCount"))
                     .toInt(),
                 countBefore + 1);
        QCOMPARE(s.get(QStringLiteral("/apps/taska/reviews"), m_token)
                     .array()
                     .first()
                     .toObject()
                     .value(QStringLiteral("rating"))
                     .toInt(),
                 5);
        QCOMPARE(s.post(QStringLiteral("/apps/nothing/reviews"),
                        QJsonObject{{"rating", 5}, {"comment", ""}}, m_token)
                     .status,
                 404);
    }

    // The bodies are raw bytes because a cut-off document cannot be built as a QJsonValue. The
    // other rows are valid JSON with a wrong value or shape: 3.5 must not be rounded and "3" must
    // not be turned into a number. 0 and 6 lie just outside the range of 1 to 5.
    void badReviews_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no rating") << QByteArray(R"({"comment": "x"})");
        QTest::newRow("zero") << QByteArray(R"({"rating": 0, "comment": "x"})");
        QTest::newRow("six") << QByteArray(R"({"rating": 6, "comment": "x"})");
        QTest::newRow("fraction") << QByteArray(R"({"rating": 3.5, "comment": "x"})");
        QTest::newRow("text") << QByteArray(R"({"rating": "3", "comment": "x"})");
        QTest::newRow("comment number") << QByteArray(R"({"rating": 3, "comment": 7})");
        QTest::newRow("malformed") << QByteArray(R"({"rating": 3,)");
        QTest::newRow("list") << QByteArray(R"([3])");
    }

    // Reads the list before and after, so a body that is answered with 400 but saved all the same
    // would be noticed. No other test here posts to focusflow.
    void badReviews() {
        QFETCH(QByteArray, body);
        const auto before =
            m_server->get(QStringLiteral("/apps/focusflow/reviews"), m_token).array();
        const auto r = m_server->postRaw(QStringLiteral("/apps/focusflow/reviews"), body, m_token);
        QCOMPARE(r.status, 400);
        QVERIFY(!r.message().isEmpty());
        QCOMPARE(m_server->get(QStringLiteral("/apps/focusflow/reviews"), m_token).array(), before);
    }

    // Follows the two steps of a download: ask for an address by app id, then fetch that address.
    // The file is then checked against the app's record, and later requests to the same address
    // cover ranges and refusals.
    void downloadingAnInstaller() {
        DevServer &s = *m_server;
        const QJsonObject app = s.get(QStringLiteral("/apps/codetal"), m_token).object();
        const auto address =
            s.get(QStringLiteral("/downloads/") + app.value(QStringLiteral("id")).toString() +
                      QStringLiteral("/url"),
                  m_token);
        QCOMPARE(address.status, 200);
        const QString url = address.object().value(QStringLiteral("url")).toString();
        QVERIFY(url.startsWith(s.baseUrl() + QStringLiteral("/")));
        QCOMPARE(address.object().value(QStringLiteral("filename")).toString(),
                 QStringLiteral("codetal-setup-1.92.0.exe"));

        const auto file = s.get(url, m_token);
        QCOMPARE(file.status, 200);
        QCOMPARE(file.headers.value("content-length").toLongLong(), file.body.size());
        // toHex gives lower-case digits and the comparison is exact, so the published digest has
        // to be in lower case as well.
        QCOMPARE(QString::fromLatin1(
                     QCryptographicHash::hash(file.body, QCryptographicHash::Sha256).toHex()),
                 app.value(QStringLiteral("checksumSha256")).toString());
        // Asking for the address and fetching the file once must together count as one install.
        // This check has to stay ahead of the range requests below, which use the same address
        // again.
        QCOMPARE(s.get(QStringLiteral("/apps/codetal"), m_token)
                     .object()
                     .value(QStringLiteral("installCount"))
                     .toInteger(),
                 app.value(QStringLiteral("installCount")).toInteger() + 1);

        // Ranges: a slice, an open end, and one outside the file.
        const auto slice = s.get(url, m_token, {{"Range", "bytes=100-199"}});
        // Both ends of a byte range are inclusive: 100-199 covers 199 - 100 + 1 = 100 bytes, hence
        // mid(100, 100).
        QCOMPARE(slice.status, 206);
        QCOMPARE(slice.body, file.body.mid(100, 100));
        QCOMPARE(slice.headers.value("content-range"),
                 QByteArray("bytes 100-199/") + QByteArray::number(file.body.size()));
        // A range without a start asks for the last bytes, here ten, and not for bytes 0 to 10.
        const auto tail = s.get(url, m_token, {{"Range", "bytes=-10"}});
        QCOMPARE(tail.body, file.body.right(10));
        // The start lies beyond the end of the file, so there is nothing to send and the answer is
        // 416 instead of an empty 206.
        const auto past = s.get(url, m_token, {{"Range", "bytes=999999999-"}});
        QCOMPARE(past.status, 416);

        // The address does not replace signing in: without a token it is refused, and with one
        // added character it is unknown even to its owner.
        QCOMPARE(s.get(url).status, 401);
        QCOMPARE(s.get(url + QStringLiteral("x"), m_token).status, 404);
        QCOMPARE(s.get(QStringLiteral("/downloads/no-such-app/url"), m_token).status, 404);
    }

    // The seed must give the signed-in user a licence for ungu-studio and none for framecut. The
    // licence is checked when the address is asked for, and the token again when the file is
    // fetched.
    void paidInstallersNeedALicence() {
        DevServer &s = *m_server;
        const QString owned = s.get(QStringLiteral("/apps/ungu-studio"), m_token)
                                  .object()
                                  .value(QStringLiteral("id"))
                                  .toString();
        const QString notOwned = s.get(QStringLiteral("/apps/framecut"), m_token)
                                     .object()
                                     .value(QStringLiteral("id"))
                                     .toString();
        QCOMPARE(
            s.get(QStringLiteral("/downloads/") + owned + QStringLiteral("/url"), m_token).status,
            200);
        const auto refused =
            s.get(QStringLiteral("/downloads/") + notOwned + QStringLiteral("/url"), m_token);
        QCOMPARE(refused.status, 403);
        QVERIFY(!refused.message().isEmpty());
        const QString anu = s.tokensFor(QStringLiteral("anu@dovrek.test"))
                                .value(QStringLiteral("accessToken"))
                                .toString();
        const QString url =
            s.get(QStringLiteral("/downloads/") + owned + QStringLiteral("/url"), m_token)
                .object()
                .value(QStringLiteral("url"))
                .toString();
        // The address was issued to the first user and is used here with another user's token.
        // Knowing it is not enough for a download.
        QCOMPARE(s.get(url, anu).status, 403);
    }

    // Changes the version of taska through the control interface, and expects the record, file
    // name, digest and file content to move together. The app is left at 2.6.0 with a digest that
    // does not match its file, so a test placed after this one cannot verify taska's installer.
    void newAppVersionsGetNewInstallers() {
        DevServer &s = *m_server;
        const QJsonObject before = s.get(QStringLiteral("/apps/taska"), m_token).object();
        const auto changed = s.post(QStringLiteral("/control/apps/taska/version"),
                                    QJsonObject{{"version", "2.5.0"}});
        QCOMPARE(changed.status, 200);
        const QJsonObject after = s.get(QStringLiteral("/apps/taska"), m_token).object();
        QCOMPARE(after.value(QStringLiteral("version")).toString(), QStringLiteral("2.5.0"));
        QVERIFY(after.value(QStringLiteral("checksumSha256")) !=
                before.value(QStringLiteral("checksumSha256")));
        const auto address =
            s.get(QStringLiteral("/downloads/") + after.value(QStringLiteral("id")).toString() +
                      QStringLiteral("/url"),
                  m_token);
        QCOMPARE(address.object().value(QStringLiteral("filename")).toString(),
                 QStringLiteral("taska-setup-2.5.0.exe"));
        const auto file = s.get(address.object().value(QStringLiteral("url")).toString(), m_token);
        QCOMPARE(QString::fromLatin1(
                     QCryptographicHash::hash(file.body, QCryptographicHash::Sha256).toHex()),
                 after.value(QStringLiteral("checksumSha256")).toString());
        // The version is written into the file itself, which shows that a new installer was made
        // and not just a new name given to the old one.
        QVERIFY(file.body.contains("version=2.5.0"));

        // A tampered installer no longer matches the published digest.
        QCOMPARE(s.post(QStringLiteral("/control/apps/taska/version"),
                        QJsonObject{{"version", "2.6.0"}, {"tampered", true}})
                     .status,
                 200);
        const QJsonObject tampered = s.get(QStringLiteral("/apps/taska"), m_token).object();
        // The address is asked for again, as the earlier one was issued for 2.5.0.
        const auto altered = s.get(s.get(QStringLiteral("/downloads/") +
                                             tampered.value(QStringLiteral("id")).toString() +
                                             QStringLiteral("/url"),
                                         m_token)
                                       .object()
                                       .value(QStringLiteral("url"))
                                       .toString(),
                                   m_token);
        // Rules out the old file as the cause of the mismatch: the content belongs to 2.6.0, and
        // still its digest differs from the published one.
        QVERIFY(altered.body.contains("version=2.6.0"));
        QVERIFY(QString::fromLatin1(
                    QCryptographicHash::hash(altered.body, QCryptographicHash::Sha256).toHex()) !=
                tampered.value(QStringLiteral("checksumSha256")).toString());
    }

    // Checks the shape of the default offer first, then sets one through the control interface and
    // reads it back. Before that the values are not fixed here, so just their types are tested; a
    // missing field fails too, since an undefined value is neither a string nor a bool.
    void clientVersion() {
        DevServer &s = *m_server;
        // A signed-out client learns of updates too.
        const auto r = s.get(QStringLiteral("/client/version"), QString());
        QCOMPARE(r.status, 200);
        const QJsonObject v = r.object();
        QVERIFY(v.value(QStringLiteral("version")).isString());
        QVERIFY(v.value(QStringLiteral("forceUpdate")).isBool());
        QVERIFY(v.value(QStringLiteral("changelog")).isString());
        QVERIFY(v.value(QStringLiteral("downloadUrl")).toString().startsWith(s.baseUrl()));

        QCOMPARE(s.post(QStringLiteral("/control/client-version"),
                        QJsonObject{{"version", "1.5.0"},
                                    {"forceUpdate", true},
                                    {"changelog", "- Шинэ дэлгэц"}})
                     .status,
                 200);
        const QJsonObject offered = s.get(QStringLiteral("/client/version"), m_token).object();
        QCOMPARE(offered.value(QStringLiteral("version")).toString(), QStringLiteral("1.5.0"));
        QCOMPARE(offered.value(QStringLiteral("forceUpdate")).toBool(), true);
        QCOMPARE(offered.value(QStringLiteral("changelog")).toString(),
                 QStringLiteral("- Шинэ дэлгэц"));
        // Fetched without a token, so a signed-out client can also download the update it was told
        // about.
        const auto installer =
            s.get(offered.value(QStringLiteral("downloadUrl")).toString(), QString());
        QCOMPARE(installer.status, 200);
        // The literal is split because a hex escape takes in all hex digits that follow, and E is
        // one of them: written in one piece, it would be read as \x7fE. Together the bytes are the
        // mark at the start of an ELF program.
        QVERIFY(installer.body.startsWith("\x7f"
                                          "ELF"));
        QVERIFY(installer.body.contains("kind=client") && installer.body.contains("version=1.5.0"));
    }

private:
    // Created in initTestCase and not with the test object, so that a failed start is reported as
    // a test failure along with the server's output.
    std::unique_ptr<DevServer> m_server;
    // Belongs to the one user most tests act as; requests that must be anonymous leave it out.
    QString m_token;
};

QTEST_MAIN(DevServerCatalogTest)
#include "tst_devserver_catalog.moc"
