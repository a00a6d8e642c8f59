/*
 * Test doubles for session code. NotesOnlyRunner answers every agent turn with no messages and
 * reports every status as idle; each notes request is recorded and makes
 * "<folder>/<session>/NOTES.md" if it is not there yet. RecordingAnalyticsClient keeps a started
 * flag, every event name in send order, and the parameters of the latest send only.
 */
#pragma once

#include "app/AnalyticsClient.h"
#include "runner/AgentTurnRunner.h"

#include <QDir>
#include <QFile>
#include <QStringList>

// A turn runner that only makes notes files: "<folder>/<session>/NOTES.md" holding "# Notes\n",
// as the real runner does in the session's workspace.
class NotesOnlyRunner final : public AgentTurnRunner
{
public:
    explicit NotesOnlyRunner(QString folder)
        : m_folder(std::move(folder))
    {
    }

    QCoro::Task<QList<Message>> executeAgent(Agent, QString, QString, MessageRole, std::optional<QString>,
        std::optional<QString>, QStringList, std::optional<std::chrono::milliseconds>) override
    {
        co_return {};
    }

    QCoro::Task<> ensureNotesFile(QString sessionId) override
    {
        notesRequests.append(sessionId);
        const QString folder = m_folder + QLatin1Char('/') + sessionId;
        // mkpath creates each missing folder on the way and succeeds when the folder already
        // exists, so a repeated request for one session does no harm.
        QDir().mkpath(folder);
        QFile notes(folder + QStringLiteral("/NOTES.md"));
        // An existing file is left as it is, so a second request never resets its content; if the
        // open fails, nothing is written and the request still completes.
        if (!notes.exists() && notes.open(QIODevice::WriteOnly))
            notes.write("# Notes\n");
        co_return;
    }

    AgentStatus status(const QString &) const override { return AgentStatus::idle; }

    QString notesPath(const QString &sessionId) const
    {
        return m_folder + QLatin1Char('/') + sessionId + QStringLiteral("/NOTES.md");
    }

    QStringList notesRequests;

private:
    QString m_folder;
};

class RecordingAnalyticsClient final : public AnalyticsClient
{
public:
    void start(const QString &) override { started = true; }
    void send(const QString &eventName, const QHash<QString, QString> &parameters) override
    {
        events.append(eventName);
        lastParameters = parameters;
    }
    void stop() override { started = false; }

    bool started = false;
    QStringList events;
    // Each send replaces this map, so only the last event's parameters can be checked.
    QHash<QString, QString> lastParameters;
};
