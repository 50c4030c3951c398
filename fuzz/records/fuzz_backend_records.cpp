// The readers of the backend's answers: any bytes give records or a
// validation error, never a crash, another exception or a partial list.
//
// Input: one byte that picks the answer's kind, then the answer's body.
#include "core/config/Error.h"
#include "features/auth/User.h"
#include "features/home/CatalogStore.h"
#include "features/online_chat/models/FriendRequest.h"
#include "features/online_chat/models/OnlineMessage.h"
#include "features/online_chat/models/OnlineUser.h"
#include "features/purchase/CardService.h"
#include "features/purchase/LicenseModel.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

using namespace dovrek;

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

qsizetype elements(const QJsonValue &v) {
    return v.isArray() ? v.toArray().size() : -1;
}

// One reading of `body` as the answer of the kind `kind` picks.
void read(uint8_t kind, const QJsonValue &body) {
    switch (kind % 8) {
    case 0: {
        const QList<AppModel> apps = CatalogStore::parseItems(body);
        check(apps.size() == elements(body.toObject().value(QStringLiteral("items"))));
        for (const AppModel &app : apps)
            check(!app.priceLabel().isEmpty());
        break;
    }
    case 1:
        check(CatalogStore::parseList(body).size() == elements(body));
        break;
    case 2:
        check(OnlineUser::listFromJson(body).size() == elements(body));
        break;
    case 3:
        check(FriendRequest::listFromJson(body).size() == elements(body));
        break;
    case 4: {
        const QList<OnlineMessage> messages =
            OnlineMessage::listFromJson(body, QStringLiteral("me"));
        check(messages.size() == elements(body));
        for (const OnlineMessage &m : messages)
            check(m.createdAt.isValid());
        break;
    }
    case 5:
        CardIntent::fromJson(body);
        break;
    case 6:
        check(LicenseModel::listFromJson(body).size() == elements(body));
        break;
    default:
        if (body.isObject())
            User::fromJson(body.toObject());
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    const QJsonValue body = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    try {
        read(data[0], body);
    } catch (const Error &e) {
        check(e.kind() == Error::Kind::Validation);
    }
    return 0;
}
