/*
 * Exposes the messages a ChatViewModel owns to views as a flat, read-only list model. It reads the
 * view model's list through a reference and never copies or edits it. Row numbers are indices into
 * that list and stay valid only because the view model brackets its own edits with this model's
 * begin/end calls.
 */
#include "app/ChatMessageListModel.h"

ChatMessageListModel::ChatMessageListModel(const QList<Message> &messages, QObject *parent)
    : QAbstractListModel(parent)
    , m_messages(messages)
{
}

int ChatMessageListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant ChatMessageListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index or a row past the end gives an empty QVariant instead of reading out of
    // range.
    if (!index.isValid() || index.row() >= m_messages.size())
        return {};
    const Message &message = m_messages.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case ContentRole:
        return message.content;
    case IdRole:
        return message.id;
    case MessageRoleRole:
        return message.role.rawValue();
    case AgentIdRole:
        // A message without an agent id gives an invalid QVariant, which QML sees as undefined.
        return message.agentId ? QVariant(*message.agentId) : QVariant();
    case CreatedAtRole:
        return message.createdAt;
    case ReactionCountRole:
        return int(message.reactions.size());
    case AttachmentCountRole:
        return int(message.attachments.size());
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatMessageListModel::roleNames() const
{
    return {
        {IdRole, "id"},
        {MessageRoleRole, "role"},
        {AgentIdRole, "agentId"},
        {ContentRole, "content"},
        {CreatedAtRole, "createdAt"},
        {ReactionCountRole, "reactionCount"},
        {AttachmentCountRole, "attachmentCount"},
    };
}

const Message &ChatMessageListModel::message(int row) const
{
    return m_messages.at(row);
}
