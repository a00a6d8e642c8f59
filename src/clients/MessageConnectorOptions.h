#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QNetworkAccessManager;

// Per-call options of a message connector. The API connector reads `maxTokens`,
// `temperature`, `webSearchEnabled` and `network`; the other fields mirror the command-line
// adapter options and are ignored here.
struct MessageConnectorOptions
{
    // When set, the call's requests go through this manager instead of the connector's own,
    // so that its owner can abort them (see AbortableNetwork); it must outlive the call.
    QNetworkAccessManager *network = nullptr;
    qint64 maxTokens = 4096;
    std::optional<double> temperature;
    std::optional<QString> cwd;
    QStringList filePaths;
    std::optional<QString> cliSessionId;
    bool webSearchEnabled = false;
    bool noSessionPersistence = false;
    std::optional<QString> effort;
    bool bashToolEnabled = false;
    QString codexSandboxMode = QStringLiteral("workspace-write");
    QString geminiApprovalMode = QStringLiteral("yolo");
    QStringList additionalDirectories;
};
