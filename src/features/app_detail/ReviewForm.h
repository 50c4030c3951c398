#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace dovrek {

// The review form of one detail page: the chosen rating (0 until a star is
// pressed) and the comment. Posting is possible while a star is chosen; a
// successful post empties the form and fetches the reviews again, a failed
// one keeps everything as it was.
class ReviewForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString slug READ slug WRITE setSlug NOTIFY slugChanged)
    Q_PROPERTY(int rating READ rating NOTIFY changed)
    Q_PROPERTY(QString comment READ comment WRITE setComment NOTIFY changed)
    Q_PROPERTY(bool canPost READ canPost NOTIFY changed)
public:
    explicit ReviewForm(QObject *parent = nullptr);

    QString slug() const { return m_slug; }
    void setSlug(const QString &slug);
    int rating() const { return m_rating; }
    QString comment() const { return m_comment; }
    void setComment(const QString &comment);
    bool canPost() const { return m_rating != 0; }

    // Star i (1 to 5) chosen.
    Q_INVOKABLE void choose(int stars);
    Q_INVOKABLE void post();

signals:
    void slugChanged();
    void changed();
    // A post ended; `ok` is false when the backend refused it.
    void posted(bool ok);

private:
    QCoro::Task<> send();

    QString m_slug;
    int m_rating = 0;
    QString m_comment;
};

} // namespace dovrek
