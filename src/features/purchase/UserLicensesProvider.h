#pragma once

#include "features/purchase/LicenseModel.h"
#include "shared/providers/AsyncCell.h"

#include <QList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace dovrek {

class ApiClient;
class AuthNotifier;

// The signed-in user's licences as the backend reports them (GET /licenses).
// Computed when created, again on every change of the authentication state
// (onAuthStateChanged) and whenever it is invalidated (reload, e.g. after a
// purchase). While nobody is signed in the list is empty and no request is
// made. A newer computation always wins over an older one still under way.
// QML reads the process-wide one as the singleton `UserLicenses`.
class UserLicensesProvider : public AsyncCell {
    Q_OBJECT
    QML_NAMED_ELEMENT(UserLicenses)
    QML_SINGLETON
    Q_PROPERTY(QVariantList licenses READ licenseList NOTIFY delivered)

public:
    using SignedIn = std::function<bool()>;

    // `signedIn` tells whether a user is signed in now; the owner connects
    // the authentication state's change signal to onAuthStateChanged().
    UserLicensesProvider(ApiClient *api, SignedIn signedIn, QObject *parent = nullptr);
    // One that follows `auth`: recomputed on every change of its state.
    static UserLicensesProvider *following(AuthNotifier *auth, ApiClient *api,
                                           QObject *parent = nullptr);
    static UserLicensesProvider *create(QQmlEngine *, QJSEngine *);

    // The list of the last successful computation.
    const QList<LicenseModel> &licenses() const { return m_licenses; }
    QVariantList licenseList() const;

public Q_SLOTS:
    void onAuthStateChanged();

protected:
    QCoro::Task<std::function<void()>> fetch() override;

private:
    ApiClient *m_api;
    SignedIn m_signedIn;
    QList<LicenseModel> m_licenses;
};

// The process-wide licences cell, following authProvider().
UserLicensesProvider *userLicensesProvider();

} // namespace dovrek
