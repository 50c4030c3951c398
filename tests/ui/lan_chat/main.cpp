// Component tests of the LAN chat screen and the contact panel, with the real
// LAN services on loopback: the screen's server listens on 127.0.0.1, and
// announcements go to the loopback broadcast address on a free port.
#include "LanTestPeer.h"

#include "app/QmlModules.h"
#include "app/contacts/FriendsBackend.h"
#include "features/lan_chat/services/TcpChatServer.h"
#include "features/online_chat/OnlineBackend.h"

#include "core/db/AppDatabase.h"
#include "features/lan_chat/services/UdpDiscovery.h"
#include "shared/providers/ProcessCell.h"
#include "shared/providers/StoreConnection.h"
#include "shared/providers/WindowModeProvider.h"

#include <QJsonArray>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

DOVREK_IMPORT_STORE_QML_MODULES()

using namespace dovrek;

namespace {

OnlineUser friendNamed(const QString &id, const QString &name, bool online) {
    OnlineUser u;
    u.id = id;
    u.displayName = name;
    u.email = id + QStringLiteral("@example.com");
    u.isOnline = online;
    u.friendStatus = QStringLiteral("friend");
    return u;
}

// The backend's friends, and a contact cache in a real database file that
// holds one friend last seen 16 days ago; for QML (`Friends`) the number of
// friends loads and the store's connection state.
class ScriptedFriends : public FriendsBackend {
    Q_OBJECT
public:
    ScriptedFriends(const QString &dbFile, QObject *parent)
        : FriendsBackend(parent)
        , m_db(new AppDatabase(dbFile, this)) {
        CachedContactsCompanion row;
        row.userId = QStringLiteral("f3");
        row.displayName = QStringLiteral("Туяа");
        row.email = QStringLiteral("f3@example.com");
        row.avatarUrl = std::nullopt;
        row.isOnline = false;
        row.lastSeenAt = QDateTime::currentDateTime().addDays(-16);
        m_db->upsertContact(row);
    }

    Q_INVOKABLE int loads() const { return m_loads; }
    Q_INVOKABLE void setStoreOffline(bool offline) {
        if (offline)
            storeConnectionProvider()->reportUnreachable();
        else
            storeConnectionProvider()->reportReached();
    }

    QCoro::Task<QList<OnlineUser>> friends() override {
        ++m_loads;
        co_return QList<OnlineUser>{friendNamed("f1", "BAT", true), friendNamed("f2", "Дорж", true),
                                    friendNamed("f3", "Туяа", false)};
    }
    QCoro::Task<> removeFriend(QString) override { co_return; }
    AppDatabase *database() override { return m_db; }
    void openChat(const OnlineUser &) override {}

private:
    AppDatabase *m_db;
    int m_loads = 0;
};

// The friends manager the panel holds: no friends, no requests, nothing found.
class NoOnlineFriends : public OnlineBackend {
public:
    using OnlineBackend::OnlineBackend;
    QCoro::Task<QJsonValue> get(QString, QUrlQuery) override { co_return QJsonArray{}; }
    QCoro::Task<QJsonValue> post(QString, QJsonValue) override { co_return QJsonValue{}; }
    QCoro::Task<QJsonValue> del(QString) override { co_return QJsonValue{}; }
    QCoro::Task<QJsonValue> upload(QString, QList<MultipartPart>) override {
        co_return QJsonValue{};
    }
};

} // namespace

class Setup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        auto *peer = new LanTestPeer(engine);
        // Every test file starts with fresh cells.
        ProcessCell<WindowModeProvider>::override(new WindowModeProvider(engine));
        TcpChatServer::Options server;
        server.address = QHostAddress(QHostAddress::LocalHost);
        server.port = 0;
        server.storageDir = peer->storageDir();
        ProcessCell<TcpChatServer>::override(new TcpChatServer(server, engine));
        UdpDiscovery::Options discovery;
        discovery.discoveryPort = peer->discoveryPort();
        discovery.destination = QStringLiteral("127.255.255.255");
        discovery.directedBroadcasts = false;
        discovery.scanWindow = std::chrono::milliseconds(1500);
        // The screen's own announcements come from 127.0.0.1.
        discovery.listLocalAddresses = [] {
            return QSet<QString>{QStringLiteral("127.0.0.1")};
        };
        ProcessCell<UdpDiscovery>::override(new UdpDiscovery(discovery, engine));
        auto *friends = new ScriptedFriends(peer->storageDir() + QStringLiteral(".db"), engine);
        ProcessCell<FriendsBackend>::override(friends);
        engine->rootContext()->setContextProperty(QStringLiteral("Friends"), friends);
        ProcessCell<OnlineBackend>::override(new NoOnlineFriends(engine));
        engine->rootContext()->setContextProperty(QStringLiteral("Peer"), peer);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(LanChatViews, Setup)
#include "main.moc"
