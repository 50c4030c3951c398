#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace dovrek {

class AppDatabase;

// What the main window tells the user once about the local database: that a
// damaged file was set aside and the local data started afresh, or that the
// data of this session cannot be saved. QML reads the process-wide one as the
// singleton `LocalData`.
class LocalDataNotice : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(LocalData)
    QML_SINGLETON
    // The latest notice, empty while there is none.
    Q_PROPERTY(QString text READ text NOTIFY changed)
public:
    static const QString kReset;
    static const QString kUnsaved;

    LocalDataNotice(AppDatabase *database, QObject *parent);

    static LocalDataNotice *create(QQmlEngine *, QJSEngine *);

    QString text() const;

signals:
    void changed();

private:
    AppDatabase *m_database;
};

// The process-wide notice over appDatabaseProvider().
LocalDataNotice *localDataNoticeProvider();

} // namespace dovrek
