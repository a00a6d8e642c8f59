#pragma once

#include "model/ConnectorEnums.h"
#include "model/ConnectorIconResource.h"
#include "model/ConnectorModel.h"

#include <QList>
#include <QString>

#include <optional>

// The stored description of one way an agent's replies are produced: a command-line tool, an
// HTTP API, a local server or the on-device model. Identified by `command`, which agents name
// in their `connector` field.
struct Connector
{
    QString command;
    QString path; // detected executable; "builtin" for the on-device model
    std::optional<QString> version;
    QString promptFlag;
    std::optional<QString> streamFlag;
    std::optional<QString> customPath; // chosen by the user; survives re-detection
    QString detectedAt; // ISO-8601 UTC, "Z"
    ConnectorType connectorType = ConnectorType::cli;
    std::optional<APIConnectorType> apiConnectorType;
    std::optional<QString> apiBaseURL;
    std::optional<QString> apiKeyRef;
    std::optional<AdapterType> adapterType;
    std::optional<AuthMethod> authMethod;

    bool operator==(const Connector &other) const = default;

    // The executable to run: the user's custom path when it is set and not empty, else `path`.
    QString executablePath() const;

    // The built-in model list of a command (exact, case-sensitive); empty for any command
    // without one. The first entry is the default model.
    static const QList<ConnectorModel> &defaultModels(const QString &command);

    ConnectorIconResource iconResource() const;
    // The icons every screen shows alike: a known command's own (the command-line tools, the
    // local servers, the on-device model) and a provider's logo (none for a generic
    // OpenAI-compatible server). Each screen has its own fallback beyond these.
    static std::optional<ConnectorIconResource> commandIcon(const QString &command);
    static std::optional<ConnectorIconResource> providerIcon(APIConnectorType type);
};
