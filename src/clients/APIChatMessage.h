#pragma once

#include <QString>

enum class APIChatRole { system, user, assistant };

inline QString rawValue(APIChatRole role)
{
    switch (role) {
    case APIChatRole::system:
        return QStringLiteral("system");
    case APIChatRole::user:
        return QStringLiteral("user");
    case APIChatRole::assistant:
        return QStringLiteral("assistant");
    }
    return QString();
}

// One earlier message of the conversation handed to an API connector.
struct APIChatMessage
{
    APIChatRole role = APIChatRole::user;
    QString content;
};
