/*
 * Narrows the contacts to those whose name contains the search text, and derives the section
 * titles and row count from what is left. recount listens to the proxy's own signals, not the
 * source's, so it counts rows after filtering.
 */
#include "ContactFilterModel.h"

#include "shared/providers/ContactModel.h"

namespace dovrek {

ContactFilterModel::ContactFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent) {
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(this, signal, this, &ContactFilterModel::recount);
    connect(this, &QAbstractItemModel::modelReset, this, &ContactFilterModel::recount);
    connect(this, &QAbstractItemModel::layoutChanged, this, &ContactFilterModel::recount);
}

void ContactFilterModel::setFilterText(const QString &text) {
    // Lowered before the comparison, so a change of letter case alone does not filter again.
    const QString lower = text.toLower();
    if (m_filter == lower)
        return;
    m_filter = lower;
    invalidateRowsFilter();
}

bool ContactFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const {
    const QString name =
        sourceModel()->index(sourceRow, 0, sourceParent).data(ContactModel::NameRole).toString();
    // An empty filter is contained in any name, so without search text the whole list passes.
    return name.toLower().contains(m_filter);
}

void ContactFilterModel::recount() {
    int lan = 0;
    int online = 0;
    int offline = 0;
    for (int row = 0; row < rowCount(); ++row) {
        const QString kind = index(row, 0).data(ContactModel::KindRole).toString();
        lan += kind == QLatin1String("lan");
        online += kind == QLatin1String("online");
        offline += kind == QLatin1String("offline");
    }
    QVariantMap titles;
    // A section without rows gets no entry in the map.
    if (lan > 0)
        titles.insert(QStringLiteral("lan"), QStringLiteral("LAN"));
    if (online > 0)
        titles.insert(QStringLiteral("online"),
                      QStringLiteral("ONLINE · ") + QString::number(online));
    if (offline > 0)
        titles.insert(QStringLiteral("offline"),
                      QStringLiteral("OFFLINE · ") + QString::number(offline));
    if (titles != m_titles) {
        m_titles = titles;
        emit sectionTitlesChanged();
    }
    if (m_count != rowCount()) {
        // Holds the count last announced, to tell when to signal; count() itself reads rowCount.
        m_count = rowCount();
        emit countChanged();
    }
}

} // namespace dovrek
