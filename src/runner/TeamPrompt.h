#pragma once

#include "model/Agent.h"
#include "model/ConversationStyle.h"
#include "model/SessionPurpose.h"

#include <QList>
#include <QString>

// The compact Japanese instructions for the on-device model, in place of the full system prompt.
QString buildTeamPrompt(const Agent &agent, const QList<Agent> &members, const QString &userName,
    ConversationStyle conversationStyle, SessionPurpose purpose, const QString &sessionTitle,
    const QString &sessionDescription);
