#pragma once

#include "features/home/AppModel.h"
#include "shared/providers/AsyncCell.h"

#include <QColor>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;

namespace dovrek {

class CatalogBackend;

// The reviews of one app as the backend returns them, with the three things
// the page reads from each: the author's name ("User" when none), the rating
// (0 when none) and the comment (empty when none).
class AsyncReviews : public AsyncCell {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the detail store")
    Q_PROPERTY(QVariantList reviews READ reviews NOTIFY delivered)
    Q_PROPERTY(int count READ count NOTIFY delivered)
public:
    AsyncReviews(std::shared_ptr<CatalogBackend> backend, QString slug, QObject *parent = nullptr);

    QVariantList reviews() const { return m_reviews; }
    int count() const { return static_cast<int>(m_reviews.size()); }

    // The page's view of a review list; throws when the body or a review is
    // malformed.
    static QVariantList readReviews(const QJsonValue &body);

protected:
    QCoro::Task<std::function<void()>> fetch() override;

private:
    std::shared_ptr<CatalogBackend> m_backend;
    QString m_slug;
    QVariantList m_reviews;
};

// The review cells by slug and posting a review. QML reads the process-wide
// one as the singleton `AppDetail`.
class AppDetailStore : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppDetail)
    QML_SINGLETON
public:
    explicit AppDetailStore(std::shared_ptr<CatalogBackend> backend, QObject *parent = nullptr);

    static AppDetailStore *create(QQmlEngine *, QJSEngine *);

    // Fetched on its first read and again after invalidateReviews.
    AsyncReviews *appReviewsProvider(const QString &slug);
    Q_INVOKABLE dovrek::AsyncReviews *appReviews(const QString &slug) {
        return appReviewsProvider(slug);
    }
    void invalidateReviews(const QString &slug);
    // POST /apps/{slug}/reviews; throws on failure.
    QCoro::Task<> postReview(QString slug, int rating, QString comment);

    static QString reviewsPath(const QString &slug);

    // Texts of the page.
    Q_INVOKABLE static QString developerLabel(const dovrek::AppModel &app);
    // " 4.5 (12 үнэлгээ)" after the star; empty when nobody rated.
    Q_INVOKABLE static QString ratingText(const dovrek::AppModel &app);
    Q_INVOKABLE static QString installText(const dovrek::AppModel &app);
    // The long description as blocks for the page: maps with "html" (rich
    // text) and "quote" (true for a block quote, drawn with an accent bar);
    // code spans and blocks take `accent`. Raw HTML in the Markdown shows as
    // text, and images other than https ones are left out.
    Q_INVOKABLE static QVariantList markdownBlocks(const QString &markdown, const QColor &accent);

private:
    friend AppDetailStore *appDetailStoreProvider();

    std::shared_ptr<CatalogBackend> m_backend;
    QHash<QString, AsyncReviews *> m_reviews;
};

// The process-wide review cells, on the catalogue's backend.
AppDetailStore *appDetailStoreProvider();

} // namespace dovrek
