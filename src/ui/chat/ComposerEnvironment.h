#pragma once

#include <QString>

class Sleeper;

// What the composer needs from outside for the file completion.
struct ComposerEnvironment
{
    // The folder holding one workspace per session id.
    QString workspaceRoot;
    // Written "~" at the start of an additional folder's path in the rows.
    QString homePath;
    // The pause between typing after "@" and listing folders; a precise timer when null.
    Sleeper *sleeper = nullptr;
};
