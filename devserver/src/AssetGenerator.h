#pragma once

#include "Seed.h"

#include <QString>
#include <QStringList>

namespace dovrek::devserver {

// Draws the catalogue's pictures: an icon, a banner and screenshots per app
// and an avatar per user, as PNG files under the assets folder. A file's name
// carries a digest of what it shows, so a changed seed gets new files and an
// unchanged one is not drawn again. Needs a QGuiApplication (fonts).
class AssetGenerator {
public:
    struct AppImages {
        QString icon; // names relative to the assets folder
        QString banner;
        QStringList screenshots;
    };

    explicit AssetGenerator(QString assetsDir)
        : m_dir(std::move(assetsDir)) {}

    // Throws std::runtime_error when a file cannot be written.
    AppImages forApp(const SeedApp &app) const;
    QString avatar(const SeedUser &user) const;

private:
    QString m_dir;
};

} // namespace dovrek::devserver
