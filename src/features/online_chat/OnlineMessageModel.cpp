#include "OnlineMessageModel.h"

#include "ChatText.h"

namespace dovrek {

int OnlineMessageModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant OnlineMessageModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_messages.size())
        return {};
    const OnlineMessage &m = m_messages.at(index.row());
    switch (role) {
    case TextRole:
        return m.text;
    case IsMineRole:
        return m.isMine;
    case IsFileRole:
        return ChatText::isFileMessage(m.text);
    case LabelRole:
        return ChatText::fileLabel(m.text);
    case LinkRole:
        return ChatText::fileLink(m.text);
    }
    return {};
}

QHash<int, QByteArray> OnlineMessageModel::roleNames() const {
    return {{TextRole, "text"},
            {IsMineRole, "isMine"},
            {IsFileRole, "isFile"},
            {LabelRole, "label"},
            {LinkRole, "link"}};
}

void OnlineMessageModel::replaceAll(QList<OnlineMessage> messages) {
    beginResetModel();
    m_messages = std::move(messages);
    endResetModel();
    emit countChanged();
}

void OnlineMessageModel::append(const QList<OnlineMessage> &messages) {
    if (messages.isEmpty())
        return;
    const int first = int(m_messages.size());
    beginInsertRows({}, first, first + int(messages.size()) - 1);
    m_messages.append(messages);
    endInsertRows();
    emit countChanged();
}

} // namespace dovrek
