#pragma once

#include "model/ProcessLog.h"

#include <QString>

#include <functional>
#include <optional>

class ChatImageCache;
class ChatOpener;
class DelayScheduler;

// What the chat's content views need from outside, handed down from the chat view. Null
// members make the matching actions do nothing (links and cards then only show).
struct ChatEnvironment
{
    ChatOpener *opener = nullptr;
    DelayScheduler *scheduler = nullptr; // the production timer when null
    ChatImageCache *images = nullptr; // the shared cache when null
    QString workspacePath; // the session's workspace; decides which file links are live
    // The newest process log of a message's run, for its process details; none when empty.
    std::function<std::optional<ProcessLog>(const QString &messageId)> processLogOf;
};
