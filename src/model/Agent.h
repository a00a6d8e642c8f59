#pragma once

#include "model/AgentAvatar.h"
#include "model/TraitSelection.h"

#include <QList>
#include <QString>

#include <optional>

// One persona taking part in conversations. Session members are Agents too, with the
// per-session flags (isFacilitator, isMuted) of their membership.
struct Agent
{
    QString id;
    QString name; // mentions refer to it
    QString connector; // the command of the agent's connector
    QString persona;
    bool isFacilitator = false;
    TraitSelection traits;
    AgentAvatar avatar;
    std::optional<QString> model; // absent: the connector's default
    bool webSearchEnabled = false;
    bool bashToolEnabled = false;
    QString codexSandboxMode = QStringLiteral("workspace-write");
    QString geminiApprovalMode = QStringLiteral("yolo");
    std::optional<QString> effort;
    bool isMuted = false; // per session; not stored with the agent
    bool memoryEnabled = true;
    bool showIntermediateMessages = false;
    bool isOnVacation = false;
    QString personaName;
    std::optional<QString> introduction;
    std::optional<QString> presetId;
    QString createdAt; // as written by the creator; the list order

    bool operator==(const Agent &) const = default;

    // The label of the persona preset named by presetId, else personaName.
    QString personaDisplayName() const;
};

// The roster's facilitator: its first member with the flag, as the engine takes it.
std::optional<Agent> facilitatorOf(const QList<Agent> &roster);
