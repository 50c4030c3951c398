#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

namespace dovrek {

// The installs under way or waiting for their turn, in the order they were
// started, for the Downloads view: one row per application (roles `appId`,
// `appName`). Rows come and go one at a time; a view follows each row's
// install through an InstallListener.
class DownloadListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { AppIdRole = Qt::UserRole + 1, AppNameRole };

    using QAbstractListModel::QAbstractListModel;

    // Adds a row at the end; nothing when the application has one.
    void add(const QString &appId, const QString &appName);
    void remove(const QString &appId);
    QStringList appIds() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row {
        QString appId;
        QString appName;
    };
    qsizetype indexOf(const QString &appId) const;

    QList<Row> m_rows;
};

} // namespace dovrek
