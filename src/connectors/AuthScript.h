#pragma once

#include <QString>

// A sign-in script as written for the user. When no terminal could be opened, the caller shows
// `command` for the user to paste into a terminal of their own.
struct AuthScript
{
    QString path;
    bool openedInTerminal = false;
    QString command; // the script's path as one shell word
};
