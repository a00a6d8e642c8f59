#pragma once

#include <QString>

class ChatImageCache;
class DatabaseManager;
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
    const DatabaseManager *storage = nullptr; // process details of a message; none when null
};
