#pragma once

#include "model/Agent.h"
#include "model/ConversationStyle.h"
#include "model/SessionPurpose.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One conversation between the user and a roster of agents. The times are SQLite datetime
// texts in UTC ("YYYY-MM-DD HH:MM:SS").
struct Session
{
    QString id;
    QString title;
    QString description;
    QString userName; // how the user is called in this session; may be empty
    // Active members in agent creation order, with this session's facilitator and mute flags.
    QList<Agent> agents;
    ConversationStyle conversationStyle = ConversationStyle::Normal;
    SessionPurpose purpose = SessionPurpose::FreeChat;
    QString createdAt;
    QString updatedAt;
    std::optional<QString> lastReadAt; // absent until the user opened the session once
    int unreadCount = 0; // agent and autonomous messages after lastReadAt, counted on load

    // What an @mention in this session can name: the members' names in order, the user's name
    // when set, and "ファシリテーター" once when any member is the facilitator. Not de-duplicated.
    QStringList mentionableNames() const;

    bool operator==(const Session &) const = default;
};
