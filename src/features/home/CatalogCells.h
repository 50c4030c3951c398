#pragma once

#include "AppListModel.h"
#include "AppModel.h"
#include "shared/providers/AsyncCell.h"

#include <QVariantList>

namespace dovrek {

// An asynchronous list of apps (the catalogue lists of the home screen).
class AsyncAppList : public AsyncCell {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the catalogue")
    Q_PROPERTY(dovrek::AppListModel *model READ model CONSTANT)
    // The apps of the last successful load, in order, as AppModel values.
    Q_PROPERTY(QVariantList apps READ apps NOTIFY delivered)
    Q_PROPERTY(int count READ count NOTIFY delivered)
public:
    using Loader = std::function<QCoro::Task<QList<AppModel>>()>;

    explicit AsyncAppList(Loader loader, QObject *parent = nullptr);

    AppListModel *model() { return &m_model; }
    QVariantList apps() const;
    int count() const { return m_model.count(); }

protected:
    QCoro::Task<std::function<void()>> fetch() override;

private:
    Loader m_loader;
    AppListModel m_model;
};

// One app by slug (the detail page).
class AsyncApp : public AsyncCell {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the catalogue")
    Q_PROPERTY(dovrek::AppModel app READ app NOTIFY delivered)
public:
    using Loader = std::function<QCoro::Task<AppModel>()>;

    explicit AsyncApp(Loader loader, QObject *parent = nullptr);

    AppModel app() const { return m_app; }

protected:
    QCoro::Task<std::function<void()>> fetch() override;

private:
    Loader m_loader;
    AppModel m_app;
};

} // namespace dovrek
