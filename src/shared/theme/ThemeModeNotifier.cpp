/*
 * Keeps the light or dark choice in memory and mirrors it to storage through coroutines. The
 * constructor starts load() without waiting for its result, so the notifier begins in the dark
 * default and signals later if light was stored. toggle() changes the mode first and saves
 * afterwards; both paths go through setState(), which signals only real changes.
 */
#include "ThemeModeNotifier.h"

#include "core/async/Detach.h"
#include "core/storage/SecureStorage.h"
#include "shared/providers/CoreProviders.h"
#include "shared/providers/ProcessCell.h"

#include <QPointer>

namespace dovrek {

const QString ThemeModeNotifier::kLight = QStringLiteral("light");
const QString ThemeModeNotifier::kDark = QStringLiteral("dark");

ThemeModeNotifier::ThemeModeNotifier(SecureStorage *storage, QObject *parent)
    : QObject(parent)
    , m_storage(storage) {
    detach(load(), "theme load");
}

ThemeModeNotifier *ThemeModeNotifier::create(QQmlEngine *, QJSEngine *) {
    return exposeToQml(themeModeProvider());
}

ThemeModeNotifier::Mode ThemeModeNotifier::modeFromStored(const QString &stored) {
    return stored == kLight ? Mode::Light : Mode::Dark;
}

QCoro::Task<> ThemeModeNotifier::load() {
    // The object may be destroyed while the read is suspended; the QPointer is then null and no
    // member is touched.
    QPointer<ThemeModeNotifier> self(this);
    std::optional<QString> stored;
    try {
        stored = co_await m_storage->getThemeMode();
    } catch (const std::exception &) {
        // An unreadable store keeps the look in force.
        co_return;
    }
    if (!self || self->m_toggled)
        co_return;
    self->setState(modeFromStored(stored.value_or(QString())));
}

void ThemeModeNotifier::toggle() {
    // Set first, so that a read still under way drops its result.
    m_toggled = true;
    setState(isDark() ? Mode::Light : Mode::Dark);
    // isDark() already gives the new mode here.
    detach(save(isDark() ? kDark : kLight), "theme save");
}

// Taken by value: the coroutine keeps its own copy while it waits, after toggle() has returned.
QCoro::Task<> ThemeModeNotifier::save(QString value) {
    try {
        co_await m_storage->saveThemeMode(value);
    } catch (const std::exception &) {
        // Not reported: the mode in force stays as set.
    }
}

void ThemeModeNotifier::setState(Mode mode) {
    if (m_state == mode)
        return;
    m_state = mode;
    emit stateChanged();
}

ThemeModeNotifier *themeModeProvider() {
    return ProcessCell<ThemeModeNotifier>::read([] {
        return new ThemeModeNotifier(secureStorageProvider(), QCoreApplication::instance());
    });
}

} // namespace dovrek
