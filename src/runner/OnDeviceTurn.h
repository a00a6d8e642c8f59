#pragma once

#include "model/Message.h"
#include "runner/TurnContext.h"

#include <QCoro/QCoroTask>
#include <QList>

class AgentRunner;

// The on-device model path of a turn: one call with the compact instructions, one retry with
// the bare prompt when the model's context overflows, one stored message. No mutex, no process
// log, no memory work.
class OnDeviceTurn
{
public:
    static QCoro::Task<QList<Message>> run(AgentRunner *runner, TurnContext turn, QString instructions);
};
