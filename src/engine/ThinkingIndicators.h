#pragma once

#include "engine/TurnCallbacks.h"

#include <QStringList>

// The thinking indicators one engine operation has opened, so that it can close every one of
// them on any path. Starts and ends go through to the callbacks unchanged.
class ThinkingIndicators
{
public:
    explicit ThinkingIndicators(TurnCallbacks callbacks)
        : m_callbacks(std::move(callbacks))
    {
    }

    const TurnCallbacks &callbacks() const { return m_callbacks; }

    void start(const QString &agentId)
    {
        if (!m_open.contains(agentId))
            m_open.append(agentId);
        m_callbacks.thinkingStarted(agentId);
    }
    void end(const QString &agentId)
    {
        m_open.removeAll(agentId);
        m_callbacks.thinkingEnded(agentId);
    }
    bool isOpen(const QString &agentId) const { return m_open.contains(agentId); }
    // Ends what is still open, in the order it was opened.
    void endAll()
    {
        const QStringList open = m_open;
        for (const QString &id : open)
            end(id);
    }

private:
    TurnCallbacks m_callbacks;
    QStringList m_open;
};
