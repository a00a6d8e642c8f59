/*
 * Tracks work that is not a child process, by run id, through shared State objects. add keeps only
 * a weak pointer in m_entries and hands the strong one out in a StopTicket, so an entry is known
 * only while some copy of its ticket lives. stop and stopWhere mark a state stopped and run its
 * abort once; onStop either stores the abort or runs it at once when the state is already stopped.
 * prune drops entries whose tickets are all gone, on each add and after each stopWhere.
 */
#include "connectors/StoppableWork.h"

const QString &StopTicket::id() const
{
    // A default ticket has no state, so it returns this empty string, which outlives every call.
    static const QString none;
    return m_state ? m_state->id : none;
}

bool StopTicket::isStopped() const
{
    return m_state && m_state->stopped;
}

void StopTicket::onStop(std::function<void()> abort) const
{
    if (!m_state || !abort)
        return;
    if (m_state->stopped) {
        abort();
        return;
    }
    // Replaces any abort set before, so only the last one given runs.
    m_state->abort = std::move(abort);
}

StopTicket StoppableWork::add(const QString &id)
{
    prune();
    auto state = std::make_shared<StopTicket::State>();
    state->id = id;
    // A second add under the same id replaces the entry, so stop then reaches only the newest
    // ticket.
    m_entries.insert(id, state);
    return StopTicket(state);
}

void StoppableWork::stopState(StopTicket::State &state)
{
    if (state.stopped)
        return;
    state.stopped = true;
    // Emptied before it is called, so the state no longer holds the callable or what it captured.
    if (std::function<void()> abort = std::exchange(state.abort, {}))
        abort();
}

void StoppableWork::stop(const QString &id)
{
    if (const std::shared_ptr<StopTicket::State> state = m_entries.value(id).lock())
        stopState(*state);
}

void StoppableWork::stopWhere(const std::function<bool(const QString &)> &selects)
{
    // Collected first: an abort may add or drop work.
    QList<std::shared_ptr<StopTicket::State>> selected;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (selects(it.key())) {
            if (std::shared_ptr<StopTicket::State> state = it.value().lock())
                selected.append(std::move(state));
        }
    }
    for (const std::shared_ptr<StopTicket::State> &state : selected)
        stopState(*state);
    prune();
}

QStringList StoppableWork::ids() const
{
    QStringList ids;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        const std::shared_ptr<StopTicket::State> state = it.value().lock();
        if (state && !state->stopped)
            ids.append(it.key());
    }
    return ids;
}

void StoppableWork::prune()
{
    m_entries.removeIf([](const auto &entry) { return entry.value().expired(); });
}
