#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace dovrek::devserver {

// The starting data of a fresh server, read from apps.json and people.json
// (built into the program, or from --seed-dir). Ids are derived from the
// seed's keys (name-based UUIDs), so they stay the same on every machine.
struct SeedDeveloper {
    QString id;
    QString displayName;
};

struct SeedApp {
    QString id;
    QString slug;
    QString name;
    QString category;
    std::optional<SeedDeveloper> developer;
    QString shortDescription;
    QString longDescription; // Markdown
    QStringList tags;
    double priceUsd = 0;
    QString version;
    qint64 installCount = 0;
    double ratingAvg = 0;
    qint64 ratingCount = 0;
    qint64 createdAtMs = 0;
    bool featured = false;
    bool hasFreeTrial = false;
    std::optional<int> trialDays;
    QString colorA; // icon and banner colours, "#RRGGBB"
    QString colorB;
    int screenshots = 0;
    QString picturesOf; // a generated app shows the pictures of this seed app (slug)
};

struct SeedUser {
    QString id;
    QString email;
    QString displayName;
    QString role;
    bool online = false; // shown online even when not signed in
    bool bot = false;    // answers every message it receives
    QString avatarOf;    // a generated user shows the avatar of this seed user (id)
};

struct SeedRequest {
    QString fromId;
    QString toId;
    qint64 createdAtMs = 0;
};

struct SeedMessage {
    QString fromId;
    QString toId;
    QString text;
    qint64 createdAtMs = 0;
};

struct SeedReview {
    QString appId;
    QString userId;
    int rating = 0;
    QString comment;
    qint64 createdAtMs = 0;
};

struct SeedLicense {
    QString userId;
    QString appId;
};

struct Seed {
    std::vector<SeedApp> apps;
    std::vector<SeedUser> users;
    std::vector<std::pair<QString, QString>> friendships; // user ids
    std::vector<SeedRequest> requests;
    std::vector<SeedMessage> messages;
    std::vector<SeedReview> reviews;
    std::vector<SeedLicense> licenses;

    // Reads the seed from `dir`, or the built-in one when `dir` is empty.
    // Relative times ("minutesAgo", "daysAgo") count back from `nowMs`.
    // Throws std::runtime_error naming the file and the fault.
    static Seed load(const QString &dir, qint64 nowMs);

    // Grows the seed to a real account's size: at least 10 x `factor` apps,
    // 2 x `factor` friends and `factor` friend requests for the first user,
    // and a conversation of 20 x `factor` messages with its first generated
    // friend. A factor of 1 leaves the seed as it is.
    void scaleUp(int factor, qint64 nowMs);

    static QString userId(const QString &key);
    static QString appId(const QString &slug);
};

} // namespace dovrek::devserver
