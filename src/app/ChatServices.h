#pragma once

#include <QString>

#include <functional>

class AgentTurnRunner;
class AnalyticsManager;
class AttachmentManager;
class ChatEngine;
class DatabaseManager;
class SessionTaskTracker;

// What a chat view model works with; every member must outlive the view models built on it
// (the application's services do).
struct ChatServices
{
    DatabaseManager *storage = nullptr;
    ChatEngine *engine = nullptr;
    AgentTurnRunner *runner = nullptr;
    AttachmentManager *attachments = nullptr;
    AnalyticsManager *analytics = nullptr; // may be null: nothing is recorded
    SessionTaskTracker *sessionTasks = nullptr;
    // The folder holding one workspace per session id (the sandbox's base folder); the chat
    // screen's file completion lists it. Empty: no workspace files are offered.
    QString workspaceRoot;
    // The response-language instruction for a language setting value ("ja", "en", "system", …).
    std::function<QString(const QString &language)> responseLanguageInstruction;
    // The language code of the desktop's first preferred language ("ja", "en", …).
    std::function<QString()> systemLanguageCode;
};
