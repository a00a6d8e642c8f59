#pragma once

#include "model/AdditionalDirectoryEntry.h"
#include "model/Agent.h"
#include "model/AgentMemory.h"
#include "model/ConversationStyle.h"
#include "model/SessionPurpose.h"
#include "platform/SystemLanguage.h"

#include <QList>
#include <QString>

#include <optional>

// What one agent's system prompt is made of.
struct SystemPromptInput
{
    Agent agent;
    QList<Agent> members; // roster order, the speaking agent included
    ConversationStyle conversationStyle = ConversationStyle::Normal;
    SessionPurpose purpose = SessionPurpose::FreeChat;
    std::optional<QString> customInstruction; // used only for the custom purpose
    QString sessionTitle;
    QString sessionDescription;
    QString userName;
    QList<AgentMemory> memories; // retrieval order
    bool extractMemories = false;
    QString relatedMembersSection; // a complete section, or empty
    QString relationshipHint; // one line, or empty
    qint64 maxCharacters = 0; // 0 or less: no limit
    QList<AdditionalDirectoryEntry> additionalDirectories;
    bool includeMemorySections = false;
    QString responseLanguage; // "ja", "en", "system" or another language code
};

// Composes the system prompt every agent turn sends. Pure functions of their inputs and the
// system's language list; the fixed texts are English and are used byte for byte.
class SystemPromptBuilder
{
public:
    explicit SystemPromptBuilder(SystemLanguage language = SystemLanguage::system());

    // The whole prompt: sections joined with one blank line.
    QString buildSystemPrompt(const SystemPromptInput &input) const;
    // The memory-dependent sections alone (hints, memories, related members, extraction
    // instructions), joined with one blank line; empty when none applies.
    QString buildMemorySections(const SystemPromptInput &input) const;

    // The rule that tells the model which language to answer in.
    QString responseLanguageInstruction(const QString &setting) const;
    // The code of the system's first preferred language ("ja" when there is none).
    QString systemLanguageCode() const;

    static QString memberDescription(const Agent &member);
    static QString directoryLine(const AdditionalDirectoryEntry &entry);
    static QString facilitatorGuidance(SessionPurpose purpose);
    static QString lengthRule(ConversationStyle style);

private:
    SystemLanguage m_language;
};
