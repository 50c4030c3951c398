// The user record, the authentication state and the router's rules.
#include "core/config/Error.h"
#include "features/auth/User.h"
#include "shared/providers/Router.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace dovrek;

namespace {
// Sets only what the tests of names and copies look at; the other fields keep the defaults of
// User.
User user(const QString &displayName, std::optional<QString> nickname = std::nullopt) {
    User u;
    u.id = QStringLiteral("u");
    u.displayName = displayName;
    u.nickname = std::move(nickname);
    return u;
}
} // namespace

class AuthRulesTest : public QObject {
    Q_OBJECT
private slots:
    void effectiveName_data() {
        QTest::addColumn<QString>("displayName");
        // A QVariant, because the table has to tell no nickname (invalid) from an empty one; a
        // QString column would show both alike.
        QTest::addColumn<QVariant>("nickname");
        QTest::addColumn<QString>("name");
        QTest::newRow("first word") << "Болд Бат" << QVariant() << "Болд";
        QTest::newRow("one word") << "Болд" << QVariant() << "Болд";
        QTest::newRow("nickname trimmed") << "Болд Бат" << QVariant(" Боло ") << "Боло";
        // A nickname of blanks counts as none, so the first word of the display name is used
        // instead.
        QTest::newRow("blank nickname") << "Болд Бат" << QVariant("   ") << "Болд";
        QTest::newRow("empty nickname") << "Болд Бат" << QVariant("") << "Болд";
        // The display name, unlike the nickname, is not trimmed: the first word is what stands
        // before the first blank, which here is nothing.
        QTest::newRow("leading blank") << " Болд" << QVariant() << "";
    }
    void effectiveName() {
        QFETCH(QString, displayName);
        QFETCH(QVariant, nickname);
        QFETCH(QString, name);
        // Turns the invalid QVariant into nullopt, while "" stays a nickname that is present but
        // empty.
        const auto nick =
            nickname.isValid() ? std::optional<QString>(nickname.toString()) : std::nullopt;
        QCOMPARE(user(displayName, nick).effectiveName(), name);
    }

    void roles_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("developer");
        QTest::addColumn<bool>("admin");
        // Left without its closing brace, so that each row can add a role, or nothing, before
        // closing it.
        const QString base = R"({"id":"1","email":"e","displayName":"d")";
        QTest::newRow("absent") << base + "}"
                                << "user" << false << false;
        QTest::newRow("null") << base + R"(,"role":null})"
                              << "user" << false << false;
        QTest::newRow("developer") << base + R"(,"role":"developer"})"
                                   << "developer" << true << false;
        // The admin role includes the developer's rights, so both flags are true; the reverse does
        // not hold, as the row above shows.
        QTest::newRow("admin") << base + R"(,"role":"admin"})"
                               << "admin" << true << true;
    }
    void roles() {
        QFETCH(QString, json);
        QFETCH(QString, role);
        QFETCH(bool, developer);
        QFETCH(bool, admin);
        const User u = User::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
        QCOMPARE(u.role, role);
        QCOMPARE(u.isDeveloper(), developer);
        QCOMPARE(u.isAdmin(), admin);
        QVERIFY(!u.nickname);
    }

    // In turn: no id, an id that is a number, a role that is a number and an avatarUrl that is a
    // list. The last two fields are optional, yet a wrong type is still refused.
    void badUserRecords() {
        for (const char *json :
             {R"({"email":"e","displayName":"d"})", R"({"id":1,"email":"e","displayName":"d"})",
              R"({"id":"1","email":"e","displayName":"d","role":3})",
              R"({"id":"1","email":"e","displayName":"d","avatarUrl":[]})"}) {
            QVERIFY_THROWS_EXCEPTION(Error, User::fromJson(QJsonDocument::fromJson(json).object()));
        }
    }

    void copyWith() {
        const User u = user(QStringLiteral("A B"), QStringLiteral("nick"));
        // Nullopt means "leave as it is", so it cannot be used to take a nickname away.
        QCOMPARE(u.copyWith(std::nullopt).nickname, std::optional<QString>("nick"));
        QCOMPARE(u.copyWith(QStringLiteral("new")).nickname, std::optional<QString>("new"));

        // In order: the user, whether loading is under way, and the error.
        AuthState s{u, true, QStringLiteral("old error")};
        const AuthState kept = s.copyWith();
        QVERIFY(kept.user && kept.isLoading);
        QVERIFY(!kept.error); // the error is always replaced
        // User and loading state are kept when not given, so here only the user stays: loading
        // becomes false and the error is set.
        const AuthState failed = s.copyWith(std::nullopt, false, QStringLiteral("boom"));
        QCOMPARE(failed.user, s.user);
        QCOMPARE(failed.error, std::optional<QString>("boom"));
    }

    void redirect_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("target"); // empty: stands
        QTest::newRow("out, store") << "/store" << false << "/auth";
        QTest::newRow("out, detail") << "/store/notes" << false << "/auth";
        QTest::newRow("out, auth") << "/auth" << false << "";
        // Signed out, an unknown path is treated like a known one: everything but the sign-in page
        // leads there.
        QTest::newRow("out, unknown") << "/nowhere" << false << "/auth";
        QTest::newRow("in, auth") << "/auth" << true << "/chat";
        // The query is left out of the comparison, so it does not keep a signed-in user on the
        // sign-in page.
        QTest::newRow("in, auth with query") << "/auth?x=1" << true << "/chat";
        QTest::newRow("in, store") << "/store" << true << "";
        QTest::newRow("in, purchase") << "/purchase/a1" << true << "";
    }
    void redirect() {
        QFETCH(QString, location);
        QFETCH(bool, signedIn);
        QFETCH(QString, target);
        // No redirect comes back as nullopt, which becomes the empty target of the table.
        QCOMPARE(Router::redirect(location, signedIn).value_or(QString()), target);
    }

    void routesAndStack() {
        // The chain runs from the outer page to the inner one, and parameters come out decoded:
        // "my%20app" gives the slug "my app".
        const QList<RouteMatch> chain = Router::match(QStringLiteral("/store/my%20app"));
        QCOMPARE(chain.size(), 2);
        QCOMPARE(chain.at(0).name, QStringLiteral("store"));
        QCOMPARE(chain.at(1).name, QStringLiteral("appDetail"));
        QCOMPARE(chain.at(1).params.value("slug").toString(), QStringLiteral("my app"));
        QCOMPARE(Router::match(QStringLiteral("/purchase/a1")).last().params.value("appId"),
                 QVariant("a1"));
        QVERIFY(!Router::match(QStringLiteral("/auth")).first().inShell);
        // A path matches as a whole or not at all: one segment too many gives an empty chain, not
        // the part that fits.
        QVERIFY(Router::match(QStringLiteral("/store/a/b")).isEmpty());

        Router signedOut([] { return false; }, nullptr);
        QCOMPARE(signedOut.location(), QStringLiteral("/auth"));
        // True although the router stays on the sign-in page: a redirected location counts as
        // handled, and only an unknown one is refused.
        QVERIFY(signedOut.go(QStringLiteral("/store")));
        QCOMPARE(signedOut.location(), QStringLiteral("/auth"));

        Router router([] { return true; }, nullptr);
        // A signed-in start opens the store, whereas being redirected from the sign-in page leads
        // to the chat; the two targets are separate.
        QCOMPARE(router.location(), QStringLiteral("/store"));
        QSignalSpy changes(&router, &Router::locationChanged);
        QVERIFY(router.push(QStringLiteral("/store/notes")));
        QCOMPARE(router.location(), QStringLiteral("/store/notes"));
        QVERIFY(router.canPop());
        QVERIFY(router.pop());
        QCOMPARE(router.location(), QStringLiteral("/store"));
        // The last page cannot be popped, so the router is never left without a location.
        QVERIFY(!router.pop());
        QVERIFY(router.go(QStringLiteral("/store/notes")));
        QCOMPARE(router.pages().size(), 2); // the store lies under the detail page
        QVERIFY(router.go(QStringLiteral("/auth")));
        QCOMPARE(router.location(), QStringLiteral("/chat"));
        // Refused without touching the current location.
        QVERIFY(!router.go(QStringLiteral("/nowhere")));
        QCOMPARE(router.location(), QStringLiteral("/chat"));
        // The push, the pop and two calls of go that moved. The refused pop and the unknown path
        // must not send the signal, and the start is not counted, as the spy came later.
        QCOMPARE(changes.size(), 4);
    }

    // A change of the sign-in state starts the router over at the new
    // state's initial location, once the listeners of that change have run;
    // the window hears of the restart before the location, so that it drops
    // its screens before it builds those of the new location.
    void restartsOnSignInChange() {
        // The router asks through a reference to this variable, so it must be declared first and
        // outlive the router.
        bool signedIn = false;
        Router router([&signedIn] { return signedIn; }, nullptr);
        QSignalSpy restarts(&router, &Router::restarted);
        QStringList heard;
        connect(&router, &Router::restarted, this, [&heard] { heard << "restarted"; });
        connect(&router, &Router::locationChanged, this, [&heard] { heard << "location"; });
        signedIn = true;
        router.onAuthStateChanged();
        // Still the old location: the restart does not happen inside the call but waits for the
        // event loop, which the spy's wait then runs.
        QCOMPARE(router.location(), QStringLiteral("/auth"));
        QVERIFY(restarts.wait());
        QCOMPARE(heard, QStringList({"restarted", "location"}));
        QCOMPARE(router.location(), QStringLiteral("/store"));
        QVERIFY(router.signedIn());
        QVERIFY(router.push(QStringLiteral("/store/notes")));
        router.onAuthStateChanged(); // a new nickname: the same user, a fresh stack
        QVERIFY(restarts.wait());
        // The pushed detail page is gone, leaving the initial page alone, even though the sign-in
        // state itself did not change.
        QCOMPARE(router.pages().size(), 1);
        QCOMPARE(restarts.size(), 2);
    }
};

QTEST_GUILESS_MAIN(AuthRulesTest)
#include "AuthRulesTest.moc"
