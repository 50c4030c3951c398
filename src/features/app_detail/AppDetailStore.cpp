/*
 * Provides what an app's detail page shows: its reviews, a few label texts and its Markdown
 * description as HTML blocks. Reviews are fetched through the catalog's backend into one
 * AsyncReviews cell per slug, which the store keeps and hands out again on later calls. A cell is
 * refreshed when the connection returns and reloaded by invalidateReviews(); postReview() only
 * sends, so showing a new review takes a separate invalidation. The description is first rid of
 * unwanted images, then coloured, then cut into quoted and unquoted runs.
 */
#include "AppDetailStore.h"

#include "core/api/ApiClient.h"
#include "core/api/Https.h"
#include "core/api/RecordReader.h"
#include "core/config/Error.h"
#include "features/home/AppModel.h"
#include "features/home/CatalogBackend.h"
#include "features/home/CatalogStore.h"
#include "shared/providers/ProcessCell.h"
#include "shared/providers/StoreConnection.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace dovrek {

namespace {
// Reads a description without its raw HTML, which Qt would pass on to the
// rich text, and with https images only: any other address would be read
// from the disk or a network share (on Windows, opening a share hands the
// user's password hash to its host) or fetched in the clear. A dropped image
// leaves its alternative text.
void readDescription(QTextDocument &doc, const QString &markdown) {
    doc.setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                              QTextDocument::MarkdownNoHTML));
    struct Dropped {
        int position;
        QTextCharFormat format;
        QString alt;
    };
    // Images are collected first and replaced afterwards, because editing the document during the
    // walk would disturb the block and fragment iterators.
    QList<Dropped> dropped;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                continue;
            const QTextImageFormat image = fragment.charFormat().toImageFormat();
            if (isHttpsAddress(QUrl(image.name())))
                continue;
            // Keeps the image's other properties, such as a surrounding link, and drops those that
            // make it an image, so the alternative text is drawn as ordinary text.
            QTextCharFormat text = image;
            text.setObjectType(QTextFormat::NoObject);
            text.clearProperty(QTextFormat::ImageName);
            // One object character per image; equal images share a fragment.
            for (int i = 0; i < fragment.length(); ++i)
                dropped.append({fragment.position() + i, text,
                                image.stringProperty(QTextFormat::ImageAltText)});
        }
    }
    // From the end, so that the positions still ahead stay where they were.
    for (auto it = dropped.crbegin(); it != dropped.crend(); ++it) {
        // Selects the image's single character, which insertText() replaces; an empty alternative
        // text just removes it. With images at 4 and 9, the one at 9 goes first: replacing 4 first
        // with a four-letter text would move the other to 12.
        QTextCursor cursor(&doc);
        cursor.setPosition(it->position);
        cursor.setPosition(it->position + 1, QTextCursor::KeepAnchor);
        cursor.insertText(it->alt, it->format);
    }
}
} // namespace

AsyncReviews::AsyncReviews(std::shared_ptr<CatalogBackend> backend, QString slug, QObject *parent)
    : AsyncCell(parent)
    , m_backend(std::move(backend))
    , m_slug(std::move(slug)) {}

// Gaps in a review get defaults: no rating becomes 0, no comment an empty string. A missing user
// is read as an empty object, so it ends up as "User", just like a missing display name.
QVariantList AsyncReviews::readReviews(const QJsonValue &body) {
    const QString kRecord = QStringLiteral("Review");
    const QList<QVariant> list = readRecordList(body, kRecord, [&kRecord](const QJsonObject &json) {
        const RecordReader review(json, kRecord);
        const qint64 rating = review.optionalInteger(u"rating").value_or(0);
        const QString comment = review.stringOrEmpty(u"comment");
        const QJsonObject user = review.optionalObject(u"user").value_or(QJsonObject());
        const std::optional<QString> name =
            RecordReader(user, kRecord).optionalString(u"displayName");
        return QVariant(
            QVariantMap{{QStringLiteral("author"), name.value_or(QStringLiteral("User"))},
                        {QStringLiteral("rating"), int(rating)},
                        {QStringLiteral("comment"), comment}});
    });
    return list;
}

// m_reviews changes only when the returned function is run. If the request or the reading of its
// body throws, no such function is returned and the earlier reviews stay.
QCoro::Task<std::function<void()>> AsyncReviews::fetch() {
    const std::shared_ptr<CatalogBackend> backend = m_backend;
    QVariantList reviews = readReviews(co_await backend->get(AppDetailStore::reviewsPath(m_slug)));
    co_return [this, reviews = std::move(reviews)] {
        m_reviews = reviews;
    };
}

AppDetailStore::AppDetailStore(std::shared_ptr<CatalogBackend> backend, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend)) {}

// The store is a child of the application object and shares the catalog store's backend. The
// connection has the store as its context, so it ends with the store.
AppDetailStore *appDetailStoreProvider() {
    return ProcessCell<AppDetailStore>::read([] {
        auto *store =
            new AppDetailStore(catalogStoreProvider()->backend(), QCoreApplication::instance());
        // Reviews shown from the kept answers are refreshed once the backend is back.
        QObject::connect(storeConnectionProvider(), &StoreConnection::backOnline, store, [store] {
            for (AsyncReviews *cell : std::as_const(store->m_reviews))
                cell->refresh();
        });
        return store;
    });
}

AppDetailStore *AppDetailStore::create(QQmlEngine *, QJSEngine *) {
    return exposeToQml(appDetailStoreProvider());
}

QString AppDetailStore::reviewsPath(const QString &slug) {
    return AppModel::recordPath(slug) + QStringLiteral("/reviews");
}

// Repeated calls for a slug return the same cell, so views of one app share its state. The store
// is the cell's parent and owns it; callers must not delete it.
AsyncReviews *AppDetailStore::appReviewsProvider(const QString &slug) {
    AsyncReviews *cell = m_reviews.value(slug);
    if (!cell) {
        cell = new AsyncReviews(m_backend, slug, this);
        m_reviews.insert(slug, cell);
    }
    cell->ensureStarted();
    return cell;
}

// A slug whose reviews were not asked for has no cell, and nothing is fetched for it.
void AppDetailStore::invalidateReviews(const QString &slug) {
    if (AsyncReviews *cell = m_reviews.value(slug))
        cell->reload();
}

QCoro::Task<> AppDetailStore::postReview(QString slug, int rating, QString comment) {
    // The local pointer keeps the backend alive across the await even if the store is destroyed;
    // slug and comment are taken by value for the same reason.
    const std::shared_ptr<CatalogBackend> backend = m_backend;
    // Built before the await: g++ 12 mishandles string literals in
    // initializer lists inside co_await expressions.
    QJsonObject body;
    body.insert(QLatin1String("rating"), rating);
    body.insert(QLatin1String("comment"), comment);
    co_await backend->post(reviewsPath(slug), body);
}

QString AppDetailStore::developerLabel(const AppModel &app) {
    const QString name = app.developerName();
    return name.isEmpty() ? QStringLiteral("Хөгжүүлэгч тодорхойгүй") : name;
}

// An average of 4.26 from 12 ratings gives " 4.3 (12 үнэлгээ)". The leading space sets it off from
// what stands before it; without ratings the whole text is empty, so no 0.0 is shown.
QString AppDetailStore::ratingText(const AppModel &app) {
    if (app.ratingCount <= 0)
        return {};
    return QLatin1Char(' ') + QString::number(app.ratingAvg, 'f', 1) + QStringLiteral(" (") +
           QString::number(app.ratingCount) + QStringLiteral(" үнэлгээ)");
}

// Unlike ratingText(), a count of zero still gives a text.
QString AppDetailStore::installText(const AppModel &app) {
    return QString::number(app.installCount) + QStringLiteral(" суулгасан");
}

QVariantList AppDetailStore::markdownBlocks(const QString &markdown, const QColor &accent) {
    QTextDocument doc;
    readDescription(doc, markdown);

    // Code takes the accent colour.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Fixed pitch is how Qt's Markdown reader marks code, both inline and in blocks.
            if (!fragment.isValid() || !fragment.charFormat().fontFixedPitch())
                continue;
            QTextCursor cursor(&doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            // Carries the foreground alone, so merging it leaves the fragment's font, weight and
            // other properties as they were.
            QTextCharFormat format;
            format.setForeground(accent);
            cursor.mergeCharFormat(format);
        }
    }

    // Runs of blocks that are, or are not, block quotes.
    QVariantList blocks;
    // The level counts nesting, so a quote within a quote joins the same run as the quote around
    // it.
    const auto isQuote = [](const QTextBlock &b) {
        return b.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) > 0;
    };
    QTextBlock block = doc.begin();
    // Each pass takes the longest run of one kind. A paragraph, two quoted paragraphs and another
    // paragraph give three entries, with quote false, true and false.
    while (block.isValid()) {
        const bool quote = isQuote(block);
        const int start = block.position();
        QTextBlock last = block;
        while (last.next().isValid() && isQuote(last.next()) == quote)
            last = last.next();
        QTextCursor cursor(&doc);
        cursor.setPosition(start);
        // A block's length counts its closing separator, which is left out here: "abc" at position
        // 0 has length 4, and the selection runs from 0 to 3.
        cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        const QString html = cursor.selection().toHtml();
        // Blank runs are dropped, so an empty description gives an empty list. A run with only an
        // image stays, since the image's placeholder character is not white space.
        if (!cursor.selectedText().trimmed().isEmpty())
            blocks.append(
                QVariantMap{{QStringLiteral("html"), html}, {QStringLiteral("quote"), quote}});
        block = last.next();
    }
    return blocks;
}

} // namespace dovrek
