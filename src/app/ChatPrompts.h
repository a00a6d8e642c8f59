#pragma once

#include "model/Agent.h"
#include "model/Message.h"
#include "model/Session.h"

#include <QList>
#include <QString>

#include <optional>

// The prompts the chat state writes itself: the facilitator's greeting of an empty session, its
// resume of a stalled conversation, and the members' comment on a membership change.
namespace ChatPrompts {

// The first member, in member order, that is the facilitator and neither muted nor away.
std::optional<Agent> activeFacilitator(const Session &session);
// The names of every member but `facilitator`, in member order, joined by "、".
QString otherMemberNames(const Session &session, const Agent &facilitator);

// `instruction` is the response-language instruction; `japanese` picks the text.
QString greeting(const Session &session, const Agent &facilitator, const QString &instruction, bool japanese);

// `recent` is the shown conversation; its last 10 entries are quoted, 200 characters each.
QString resume(const Session &session, const Agent &facilitator, const QList<Message> &recent);

// The prompt for the members' one-line comment on `agentName` joining or leaving.
QString membershipComment(const QString &agentName, bool joined);

// The system message's text announcing the change.
QString membershipNotice(const QString &agentName, bool joined);

} // namespace ChatPrompts
