/*
 * Builds network managers for the QML engine that prefer a disk cache to the network. Each created
 * manager gets its own cache object over the same directory, and its extra certificates are
 * limited by a test against the backend's address.
 */
#include "ImageNetworkFactory.h"

#include "core/api/Https.h"
#include "core/config/Config.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkRequest>
#include <QStandardPaths>

namespace dovrek {

namespace {

constexpr qint64 kCacheBytes = 256LL * 1024 * 1024;

// Serves every GET that the cache holds from the cache, whatever the
// server's caching headers said, and saves every answer it may keep.
class CachingAccessManager : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &original,
                                 QIODevice *data) override {
        QNetworkRequest request(original);
        // AlwaysCache does not fall back to the network, so a miss would fail the request. The
        // cache is therefore asked for valid metadata first; a GET without it, or another
        // operation, takes the normal path.
        if (op == GetOperation && cache() && cache()->metaData(request.url()).isValid())
            request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                 QNetworkRequest::AlwaysCache);
        else
            request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

} // namespace

ImageNetworkFactory::ImageNetworkFactory(QString cacheDir)
    : m_cacheDir(cacheDir.isEmpty() ? defaultCacheDir() : std::move(cacheDir)) {}

QString ImageNetworkFactory::defaultCacheDir() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/images");
}

// The QML engine may call this from more than one thread, so it builds new objects and leaves the
// factory's own state unchanged.
QNetworkAccessManager *ImageNetworkFactory::create(QObject *parent) {
    const QString caFile = Config::instance().caFile;
    const QList<QSslCertificate> extraCas =
        caFile.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(caFile, QSsl::Pem);
    const QUrl backend = Config::instance().apiUrl;
    auto *nam = new CachingAccessManager(parent);
    // The backend address is captured by value because the test can run after this function has
    // returned.
    trustExtraCas(nam, extraCas,
                  [backend](const QUrl &url) { return extraCaAppliesTo(url, backend); });
    auto *cache = new QNetworkDiskCache(nam);
    cache->setCacheDirectory(m_cacheDir);
    cache->setMaximumCacheSize(kCacheBytes);
    // The manager takes ownership of the cache, so both go together.
    nam->setCache(cache);
    return nam;
}

} // namespace dovrek
