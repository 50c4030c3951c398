/*
 * Turns the condition of the local database into one sentence for the user. No text is stored: the
 * database's change signal is passed on as changed(), and QML then reads text() again, which looks
 * at the condition at that moment.
 */
#include "LocalDataNotice.h"

#include "core/db/AppDatabase.h"
#include "shared/providers/CoreProviders.h"
#include "shared/providers/ProcessCell.h"

namespace dovrek {

const QString LocalDataNotice::kReset =
    QStringLiteral("Дотоод өгөгдөл гэмтсэн байсан тул шинээр үүсгэлээ. Суулгасан аппуудаа "
                   "дахин олох шаардлагатай байж магадгүй.");
const QString LocalDataNotice::kUnsaved =
    QStringLiteral("Дотоод өгөгдлийг хадгалж чадахгүй байна: энэ удаагийн өөрчлөлтүүд програмыг "
                   "хаахад алга болно.");

// The database is not owned and text() uses it unchecked, so it must be non-null and outlive this
// object.
LocalDataNotice::LocalDataNotice(AppDatabase *database, QObject *parent)
    : QObject(parent)
    , m_database(database) {
    connect(m_database, &AppDatabase::conditionChanged, this, &LocalDataNotice::changed);
}

LocalDataNotice *localDataNoticeProvider() {
    return ProcessCell<LocalDataNotice>::read(
        [] { return new LocalDataNotice(appDatabaseProvider(), QCoreApplication::instance()); });
}

LocalDataNotice *LocalDataNotice::create(QQmlEngine *, QJSEngine *) {
    return exposeToQml(localDataNoticeProvider());
}

QString LocalDataNotice::text() const {
    switch (m_database->condition()) {
    case AppDatabase::Condition::Reset:
        return kReset;
    case AppDatabase::Condition::Unsaved:
        return kUnsaved;
    case AppDatabase::Condition::Normal:
        break;
    }
    return {};
}

} // namespace dovrek
