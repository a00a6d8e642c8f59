#pragma once

#include <QCoro/QCoroSignal>
#include <QObject>

// What a fake's pending call waits for, until the test releases it (once). Calls resume in the
// order their gates are released.
class ReleaseGate : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void release() { Q_EMIT released(); }
    // The awaitable of the release; await it as a named local.
    auto awaitRelease() { return qCoro(this, &ReleaseGate::released); }

Q_SIGNALS:
    void released();
};
