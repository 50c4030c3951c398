#pragma once

#include "Installers.h"
#include "Seed.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <optional>
#include <vector>

namespace dovrek::devserver {

class Accounts;

struct App {
    SeedApp info; // what the seed says; `info.version` is the current version
    InstallerFile installer;
    QString iconFile; // file names under the assets folder
    QString bannerFile;
    QStringList screenshotFiles;
};

struct Review {
    QString id;
    QString userId;
    int rating = 0;
    QString comment;
    qint64 createdMs = 0;
};

// The apps, their reviews and their changing numbers (version, installs).
// Not thread-safe: the Store's lock guards it.
class Catalog {
public:
    struct Query {
        std::optional<QString> category;
        QString search;
        QString sort = QStringLiteral("createdAt");
        int page = 1;
        int limit = 20;
    };
    static const QStringList kSorts;

    void setApps(std::vector<App> apps) { m_apps = std::move(apps); }
    std::vector<App> &apps() { return m_apps; }
    App *find(const QString &slugOrId);

    QJsonObject appJson(const App &app, const QString &baseUrl) const;
    // {"items": [...], "total", "page", "limit"}
    QJsonObject list(const Query &query, const QString &baseUrl) const;
    QJsonArray featured(const QString &baseUrl) const;

    QJsonArray reviews(const App &app, const Accounts &accounts, const QString &baseUrl) const;
    // A user's second review of an app replaces the first.
    QJsonObject addReview(const App &app, const QString &userId, int rating, const QString &comment,
                          qint64 now, const Accounts &accounts, const QString &baseUrl);
    void seedReview(const SeedReview &review);

    QJsonObject toJson() const;
    // Applies saved versions, install counts and reviews; unknown apps are skipped.
    void restore(const QJsonObject &json);

private:
    QJsonObject reviewJson(const Review &review, const Accounts &accounts,
                           const QString &baseUrl) const;
    std::pair<double, qint64> rating(const App &app) const;

    std::vector<App> m_apps;
    QHash<QString, std::vector<Review>> m_reviews; // by app id, newest last
};

} // namespace dovrek::devserver
