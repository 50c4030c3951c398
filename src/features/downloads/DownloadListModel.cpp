#include "DownloadListModel.h"

namespace dovrek {

qsizetype DownloadListModel::indexOf(const QString &appId) const {
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).appId == appId)
            return i;
    return -1;
}

void DownloadListModel::add(const QString &appId, const QString &appName) {
    if (indexOf(appId) >= 0)
        return;
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.append({appId, appName});
    endInsertRows();
}

void DownloadListModel::remove(const QString &appId) {
    const qsizetype row = indexOf(appId);
    if (row < 0)
        return;
    beginRemoveRows({}, int(row), int(row));
    m_rows.removeAt(row);
    endRemoveRows();
}

QStringList DownloadListModel::appIds() const {
    QStringList out;
    for (const Row &row : m_rows)
        out << row.appId;
    return out;
}

int DownloadListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DownloadListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case AppIdRole:
        return row.appId;
    case Qt::DisplayRole:
    case AppNameRole:
        return row.appName;
    default:
        return {};
    }
}

QHash<int, QByteArray> DownloadListModel::roleNames() const {
    return {{AppIdRole, "appId"}, {AppNameRole, "appName"}};
}

} // namespace dovrek
