#pragma once

#include "AppModel.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace dovrek {

// A list of apps for grids and rows; delegates read `model.app`.
class AppListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the catalogue")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // Starts above Qt::UserRole to stay clear of Qt's built-in roles.
    enum Role { AppRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_apps.size()); }
    const QList<AppModel> &apps() const { return m_apps; }
    void setApps(QList<AppModel> apps);
    // Adds rows at the end; the rows shown keep their delegates.
    void append(QList<AppModel> apps);

signals:
    void countChanged();

private:
    QList<AppModel> m_apps;
};

} // namespace dovrek
