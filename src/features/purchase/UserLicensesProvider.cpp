/*
 * Holds the signed-in user's licences and fetches them again on each reload. A reload is queued at
 * construction, and further ones come from onAuthStateChanged(). fetch() does the slow part and
 * hands back a closure; m_licenses is written only inside such a closure, so the list changes in
 * one step.
 */
#include "UserLicensesProvider.h"

#include "core/api/ApiClient.h"
#include "features/auth/ApiClientProvider.h"
#include "features/auth/AuthNotifier.h"
#include "shared/providers/ProcessCell.h"

#include <QCoreApplication>

#include <QPointer>
#include <QTimer>

namespace dovrek {

UserLicensesProvider::UserLicensesProvider(ApiClient *api, SignedIn signedIn, QObject *parent)
    : AsyncCell(parent)
    , m_api(api)
    , m_signedIn(std::move(signedIn)) {
    // The first computation starts from the event loop, so whoever creates
    // the provider can connect to it first.
    QTimer::singleShot(0, this, &UserLicensesProvider::reload);
}

UserLicensesProvider *UserLicensesProvider::following(AuthNotifier *auth, ApiClient *api,
                                                      QObject *parent) {
    // The callback can be asked after the notifier is destroyed; the QPointer is null then, which
    // reads as signed out.
    QPointer<AuthNotifier> source(auth);
    auto *licenses = new UserLicensesProvider(
        api, [source] { return source && source->signedIn(); }, parent);
    connect(auth, &AuthNotifier::stateChanged, licenses, &UserLicensesProvider::onAuthStateChanged);
    return licenses;
}

UserLicensesProvider *UserLicensesProvider::create(QQmlEngine *, QJSEngine *) {
    return exposeToQml(userLicensesProvider());
}

UserLicensesProvider *userLicensesProvider() {
    return ProcessCell<UserLicensesProvider>::read([] {
        return UserLicensesProvider::following(authProvider(), apiClientProvider(),
                                               QCoreApplication::instance());
    });
}

QVariantList UserLicensesProvider::licenseList() const {
    QVariantList out;
    out.reserve(m_licenses.size());
    for (const LicenseModel &license : m_licenses)
        out.append(QVariant::fromValue(license));
    return out;
}

void UserLicensesProvider::onAuthStateChanged() {
    reload();
}

QCoro::Task<std::function<void()>> UserLicensesProvider::fetch() {
    // An empty callback counts as signed out too.
    if (!m_signedIn || !m_signedIn())
        co_return [this] {
            m_licenses.clear();
        };
    // Past this copy no member is read until the closure runs. If the request or the parsing
    // throws, no closure is made and the previous list stays.
    ApiClient *api = m_api;
    const ApiResponse reply = co_await api->get(QStringLiteral("/licenses"));
    QList<LicenseModel> licenses = LicenseModel::listFromJson(reply.body);
    co_return [this, licenses = std::move(licenses)] {
        m_licenses = licenses;
    };
}

} // namespace dovrek
