#pragma once

#include "model/AdditionalDirectoryEntry.h"
#include "model/Agent.h"
#include "model/AgentMemory.h"
#include "model/Connector.h"
#include "model/ConversationStyle.h"
#include "model/MessageRole.h"
#include "model/Session.h"
#include "model/SessionPurpose.h"
#include "connectors/StoppableWork.h"
#include "runner/SystemPromptBuilder.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Everything one agent's turn gathers before it reaches its connector.
struct TurnContext
{
    // The request.
    Agent agent;
    QString sessionId;
    QString prompt;
    MessageRole role = MessageRole::Agent;
    std::optional<QString> speakerName;
    std::optional<QString> triggerMessageId;
    QStringList attachments;
    std::optional<std::chrono::milliseconds> mutexTimeout;
    // The run's id, chosen when the turn begins, and what a stop of it (by that id, the
    // session's prefix or the agent's id) reaches while the turn has no child process yet.
    QString runId;
    StopTicket stop;

    // What the turn read.
    Connector connector;
    std::optional<Session> session;
    QList<Agent> members; // the agent alone without a session
    ConversationStyle conversationStyle = ConversationStyle::Normal;
    SessionPurpose purpose = SessionPurpose::FreeChat;
    QString sessionTitle;
    QString sessionDescription;
    QString userName;
    bool memoryEnabled = true;
    QList<AgentMemory> memories;
    QString relatedMembersSection;
    QString relationshipHint;
    bool extractMemories = false;
    QList<AdditionalDirectoryEntry> additionalDirectories;
    qint64 maxCharacters = 2500;
    // "context.maxTokenEstimate": no message of the history goes beyond it (TurnHistory).
    qint64 maxHistoryMessageTokens = 8000;
    QString responseLanguage;
    std::optional<QString> customInstruction;

    // What the turn composed.
    QString coreSystemPrompt;
    QString memorySections;
    QString fullSystemPrompt;
    QString fingerprintKey;
    QString fingerprint;
    bool systemPromptChanged = true;
    std::optional<QString> cliSessionId;
    bool isOnDevice = false;
    int historyLimit = 30;
    QString promptText;

    // Routing and reaction turns keep no memories, history or tool session.
    bool isStateless() const
    {
        return role == MessageRole::FacilitatorInternal || role == MessageRole::Reaction;
    }

    // What the system prompt of this turn is made of (memory sections left out).
    SystemPromptInput promptInput() const
    {
        SystemPromptInput input;
        input.agent = agent;
        input.members = members;
        input.conversationStyle = conversationStyle;
        input.purpose = purpose;
        input.customInstruction = customInstruction;
        input.sessionTitle = sessionTitle;
        input.sessionDescription = sessionDescription;
        input.userName = userName;
        input.memories = memories;
        input.extractMemories = extractMemories;
        input.relatedMembersSection = relatedMembersSection;
        input.relationshipHint = relationshipHint;
        input.maxCharacters = maxCharacters;
        input.additionalDirectories = additionalDirectories;
        input.responseLanguage = responseLanguage;
        return input;
    }
};
