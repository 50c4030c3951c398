#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace dovrek {

class SecureStorage;

// Whether the secure store answers, for the window's quiet bar: while it is
// locked or not there, the bar says so and offers to try again at once (the
// store is asked again in the background as well). QML reads the
// process-wide one as the singleton `SecureStore`.
class SecureStoreStatus : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SecureStore)
    QML_SINGLETON
    Q_PROPERTY(bool unreachable READ unreachable NOTIFY changed)
    Q_PROPERTY(QString notice READ notice CONSTANT)
public:
    static const QString kNotice;

    SecureStoreStatus(SecureStorage *storage, QObject *parent);

    static SecureStoreStatus *create(QQmlEngine *, QJSEngine *);

    bool unreachable() const;
    QString notice() const { return kNotice; }
    Q_INVOKABLE void retry();

signals:
    void changed();

private:
    SecureStorage *m_storage;
};

// The process-wide status over secureStorageProvider().
SecureStoreStatus *secureStoreStatusProvider();

} // namespace dovrek
