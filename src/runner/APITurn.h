#pragma once

#include "model/Message.h"
#include "runner/TurnContext.h"

#include <QCoro/QCoroTask>
#include <QList>

class AgentRunner;

// The HTTP API path of a turn (the context already gathered): one system prompt with the
// memory sections inside, the history as text in the prompt, one request under the connector's
// mutex, one stored message.
class APITurn
{
public:
    static QCoro::Task<QList<Message>> run(AgentRunner *runner, TurnContext turn);
};
