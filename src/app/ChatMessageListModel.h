#pragma once

#include "model/Message.h"

#include <QAbstractListModel>
#include <QList>

class ChatViewModel;

// A read-only list model over a chat view model's `messages`: reset on load and clear, rows
// inserted on append, removed on delete, changed when reactions change. Only the view model
// changes it.
class ChatMessageListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        MessageRoleRole, // the role's raw value
        AgentIdRole,
        ContentRole,
        CreatedAtRole,
        ReactionCountRole,
        AttachmentCountRole,
    };

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The message of `row`, which must be valid.
    const Message &message(int row) const;

private:
    friend class ChatViewModel;
    ChatMessageListModel(const QList<Message> &messages, QObject *parent);

    const QList<Message> &m_messages;
};
