/*
 * Runs one nickname save at a time as a detached coroutine: save() admits the trimmed text, and
 * run() awaits the setter and reports the outcome by signals. m_saving joins the two; it is set
 * before the coroutine starts, so a second call is refused until the first has ended.
 */
#include "NicknameSaver.h"

#include "core/async/Detach.h"
#include "features/auth/AuthNotifier.h"

#include <QPointer>

#include <exception>

namespace dovrek {

NicknameSaver::NicknameSaver(QObject *parent)
    : NicknameSaver([](QString nickname) { return authProvider()->setNickname(nickname); },
                    parent) {}

NicknameSaver::NicknameSaver(Setter setter, QObject *parent)
    : QObject(parent)
    , m_setter(std::move(setter)) {}

bool NicknameSaver::save(const QString &text) {
    const QString nickname = text.trimmed();
    if (nickname.isEmpty() || m_saving)
        return false;
    m_saving = true;
    emit savingChanged();
    detach(run(nickname), "nickname save");
    return true;
}

QCoro::Task<> NicknameSaver::run(QString nickname) {
    // Taken before the first suspension, because this object can be destroyed while the setter is
    // awaited, and its members must not be touched after that.
    QPointer<NicknameSaver> self(this);
    QString failure;
    try {
        co_await m_setter(nickname);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // The page may have been rebuilt meanwhile (a new nickname makes a new
    // router and new screens).
    if (!self)
        co_return;
    m_saving = false;
    emit savingChanged();
    if (failure.isEmpty())
        emit saved();
    else
        emit failed(failure);
}

} // namespace dovrek
