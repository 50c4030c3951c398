#pragma once

#include <QQmlNetworkAccessManagerFactory>
#include <QString>

namespace dovrek {

// The QML engine's network access: images and other engine downloads go
// through a disk cache, so an image shown once is read from disk from then
// on, also after a restart. Trusts the backend's extra CA like the HTTP
// client does; certificate checks stay on.
class ImageNetworkFactory : public QQmlNetworkAccessManagerFactory {
public:
    // `cacheDir` empty: "<cache location>/images".
    explicit ImageNetworkFactory(QString cacheDir = {});
    QNetworkAccessManager *create(QObject *parent) override;

    static QString defaultCacheDir();

private:
    QString m_cacheDir;
};

} // namespace dovrek
