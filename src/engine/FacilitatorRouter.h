#pragma once

#include "model/Agent.h"
#include "model/RoutingDecision.h"
#include "model/SessionPurpose.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class AgentTurnRunner;
class DatabaseManager;
class EngineGuard;
class FoundationModelConnector;
class Sleeper;

// Decides who answers a user message that names nobody: the session's facilitator answers a
// routing prompt in JSON, else the on-device model does; every failure ends in a decision.
class FacilitatorRouter
{
public:
    FacilitatorRouter(DatabaseManager &storage, std::shared_ptr<AgentTurnRunner> runner,
        std::shared_ptr<FoundationModelConnector> onDevice, std::shared_ptr<Sleeper> sleeper,
        std::shared_ptr<EngineGuard> guard);

    // Up to "facilitator.maxRetries" + 1 facilitator turns (a negative setting counts as 0),
    // pausing 1 s after an empty or blank answer. When every turn failed, the fallback carries
    // the last error as its `failure` (or the on-device route's). Never throws but
    // EngineTaskEnded.
    QCoro::Task<RoutingDecision> routeWithFacilitator(QString sessionId, Agent facilitator,
        QString userMessage, QList<Agent> roster, SessionPurpose purpose);
    // One on-device answer; a failure gives discuss with the error as its `failure`. Never
    // throws but EngineTaskEnded.
    QCoro::Task<RoutingDecision> routeWithOnDeviceModel(
        QString userMessage, QList<Agent> roster, SessionPurpose purpose);

    // The template for a purpose, with its "{{TEAM_MEMBERS}}" and "{{USER_MESSAGE}}" markers.
    static QString routingPrompt(SessionPurpose purpose);
    // The template filled in: members first, then the message (plain replacements).
    static QString filledRoutingPrompt(
        SessionPurpose purpose, const QList<Agent> &listed, const QString &message);
    // One "- name: persona (traits: ...)" line per agent, joined with "\n".
    static QString teamMemberList(const QList<Agent> &listed);

    static RoutingDecision parseRoutingDecision(const QString &answer, const QList<Agent> &roster);
    static RoutingDecision keywordFallbackDecision(const QString &answer, const QList<Agent> &roster);
    // Ids for a JSON list of member names: absent unless a non-empty array of strings; names
    // are matched lower-cased, unknown ones dropped, order and repeats kept.
    static std::optional<QStringList> resolveAgentIds(
        const QJsonValue &value, const QHash<QString, QString> &nameToId);

private:
    DatabaseManager &m_storage;
    std::shared_ptr<AgentTurnRunner> m_runner;
    std::shared_ptr<FoundationModelConnector> m_onDevice;
    std::shared_ptr<Sleeper> m_sleeper;
    std::shared_ptr<EngineGuard> m_guard;
};
