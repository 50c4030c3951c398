#include "UserLicensesProvider.h"

#include "core/api/ApiClient.h"
#include "core/config/Error.h"
#include "features/auth/AuthNotifier.h"
#include "shared/providers/CoreProviders.h"
#include "shared/providers/ProcessCell.h"

#include <QCoreApplication>

#include <QPointer>
#include <QTimer>

namespace dovrek {

UserLicensesProvider::UserLicensesProvider(ApiClient *api, SignedIn signedIn, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_signedIn(std::move(signedIn)) {
    // The first computation starts from the event loop, so whoever creates
    // the provider can connect to it first.
    QTimer::singleShot(0, this, &UserLicensesProvider::reload);
}

UserLicensesProvider *UserLicensesProvider::following(AuthNotifier *auth, ApiClient *api,
                                                      QObject *parent) {
    QPointer<AuthNotifier> source(auth);
    auto *licenses = new UserLicensesProvider(
        api, [source] { return source && source->signedIn(); }, parent);
    connect(auth, &AuthNotifier::stateChanged, licenses, &UserLicensesProvider::onAuthStateChanged);
    return licenses;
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

void UserLicensesProvider::reload() {
    load();
}

QCoro::Task<> UserLicensesProvider::load() {
    const quint64 generation = ++m_generation;
    QPointer<UserLicensesProvider> self(this);
    if (m_status != Status::Loading) {
        m_status = Status::Loading;
        emit statusChanged();
    }

    QList<LicenseModel> licenses;
    QString failure;
    if (m_signedIn && m_signedIn()) {
        try {
            const ApiResponse reply = co_await m_api->get(QStringLiteral("/licenses"));
            licenses = LicenseModel::listFromJson(reply.body);
        } catch (const Error &e) {
            failure = e.message();
        } catch (const std::exception &e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        // Gone, or overtaken by a newer computation: this result is stale.
        if (!self || generation != m_generation)
            co_return;
    }

    if (failure.isEmpty()) {
        m_error.clear();
        m_status = Status::Ready;
        m_licenses = licenses;
        emit licensesChanged();
    } else {
        m_error = failure;
        m_status = Status::Error;
    }
    emit statusChanged();
    emit delivered();
}

} // namespace dovrek
