#pragma once

#include <QString>

#include <optional>

// The connector enumerations. Each is stored and JSON-encoded as its raw-value text; reading
// a text back is exact and case-sensitive.

enum class ConnectorType { cli, api };
enum class APIConnectorType { openai, openaiCompatible, anthropic, googleAI };
enum class AdapterType { claude, gemini, codex };
enum class AuthMethod { apiKey, chatgptOAuth };

QString rawValue(ConnectorType value);
QString rawValue(APIConnectorType value);
QString rawValue(AdapterType value);
QString rawValue(AuthMethod value);

// The case whose raw value equals `text` exactly; nothing otherwise.
template<typename E> std::optional<E> fromRawValue(const QString &text);

template<> std::optional<ConnectorType> fromRawValue<ConnectorType>(const QString &text);
template<> std::optional<APIConnectorType> fromRawValue<APIConnectorType>(const QString &text);
template<> std::optional<AdapterType> fromRawValue<AdapterType>(const QString &text);
template<> std::optional<AuthMethod> fromRawValue<AuthMethod>(const QString &text);
