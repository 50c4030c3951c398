#pragma once

#include <QSortFilterProxyModel>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace dovrek {

// The contacts whose name contains the search field's text, ignoring letter
// case, in the source's order; and the titles of the sections they fill
// ("LAN", "ONLINE · n", "OFFLINE · n" with n the rows shown), by kind.
class ContactFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ChatPanelState")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QVariantMap sectionTitles READ sectionTitles NOTIFY sectionTitlesChanged)
public:
    explicit ContactFilterModel(QObject *parent = nullptr);

    int count() const { return rowCount(); }
    QVariantMap sectionTitles() const { return m_titles; }
    QString filterText() const { return m_filter; }
    void setFilterText(const QString &text);

signals:
    void countChanged();
    void sectionTitlesChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    void recount();

    QString m_filter; // lower case
    QVariantMap m_titles;
    int m_count = 0;
};

} // namespace dovrek
