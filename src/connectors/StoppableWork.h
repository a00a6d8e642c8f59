#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// One piece of agent work that is not a child process (a model-API request, a turn waiting for
// its connector), known under a run id. Copies share one state; the work is known while a copy
// lives. A default-made ticket belongs to nobody and is never stopped.
class StopTicket
{
public:
    StopTicket() = default;

    const QString &id() const;
    bool isStopped() const;
    // `abort` runs once, when the ticket is stopped (at once when it already is). It must not
    // resume the work synchronously: a stop is often asked from inside a view's event handler.
    void onStop(std::function<void()> abort) const;

private:
    friend class StoppableWork;
    struct State
    {
        QString id;
        bool stopped = false;
        std::function<void()> abort;
    };
    explicit StopTicket(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }
    std::shared_ptr<State> m_state;
};

// The agent work in flight besides child processes, by run id, so that the stops that reach a
// run's process (the chat's stop, a force kill, a deleted agent or session, quitting) reach it
// too. GUI thread only.
class StoppableWork
{
public:
    StopTicket add(const QString &id);

    // Stops the work under `id`, or every piece whose id `selects` accepts.
    void stop(const QString &id);
    void stopWhere(const std::function<bool(const QString &)> &selects);

    // Ids of the work still known and not stopped.
    QStringList ids() const;

private:
    static void stopState(StopTicket::State &state);
    void prune();

    QHash<QString, std::weak_ptr<StopTicket::State>> m_entries;
};
