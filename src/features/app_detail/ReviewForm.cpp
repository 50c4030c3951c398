/*
 * Holds the rating and comment for one slug and hands them to the detail store in a coroutine that
 * may outlive the form. Setters signal only real changes; post() starts send() detached, and the
 * outcome comes back through posted().
 */
#include "ReviewForm.h"

#include "AppDetailStore.h"
#include "core/async/Detach.h"

#include <QPointer>

namespace dovrek {

ReviewForm::ReviewForm(QObject *parent)
    : QObject(parent) {}

void ReviewForm::setSlug(const QString &slug) {
    if (slug == m_slug)
        return;
    m_slug = slug;
    emit slugChanged();
}

void ReviewForm::setComment(const QString &comment) {
    if (comment == m_comment)
        return;
    m_comment = comment;
    emit changed();
}

void ReviewForm::choose(int stars) {
    // Out-of-range stars are clamped, 0 to 1 and 7 to 5, so only a successful post returns the
    // rating to 0.
    const int rating = std::clamp(stars, 1, 5);
    if (rating == m_rating)
        return;
    m_rating = rating;
    emit changed();
}

void ReviewForm::post() {
    if (canPost())
        detach(send(), "review post");
}

QCoro::Task<> ReviewForm::send() {
    QPointer<ReviewForm> self(this);
    // Copied because the form may be gone when the post returns, and the invalidation below still
    // needs it.
    const QString slug = m_slug;
    QPointer<AppDetailStore> store(appDetailStoreProvider());
    try {
        co_await store->postReview(slug, m_rating, m_comment);
    } catch (const std::exception &) {
        // The backend refused: the form keeps what the user entered.
        if (self)
            emit self->posted(false);
        co_return;
    }
    if (self) {
        self->m_rating = 0;
        self->m_comment.clear();
        emit self->changed();
        emit self->posted(true);
    }
    if (store)
        store->invalidateReviews(slug);
}

} // namespace dovrek
