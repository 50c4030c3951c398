/*
 * Serves AppModel values to Qt views under a single role; replacing the list resets the model,
 * while appending only inserts rows.
 */
#include "AppListModel.h"

namespace dovrek {

int AppListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant AppListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= count() || role != AppRole)
        return {};
    return QVariant::fromValue(m_apps.at(index.row()));
}

QHash<int, QByteArray> AppListModel::roleNames() const {
    return {{AppRole, "app"}};
}

void AppListModel::setApps(QList<AppModel> apps) {
    const int before = count();
    beginResetModel();
    m_apps = std::move(apps);
    endResetModel();
    // A new list of equal length sends no countChanged; the reset alone tells views about it.
    if (before != count())
        emit countChanged();
}

void AppListModel::append(QList<AppModel> apps) {
    if (apps.isEmpty())
        return;
    const int first = count();
    // Qt wants the last row inclusive: 40 rows plus 5 new ones announces 40 to 44.
    beginInsertRows({}, first, first + int(apps.size()) - 1);
    m_apps.append(std::move(apps));
    endInsertRows();
    emit countChanged();
}

} // namespace dovrek
