/*
 * Converts the connector enums to and from their stored text through one pair table per enum,
 * searched by two shared templates. The rawValue() overloads map a case to its text and give an
 * empty string for a value outside the table. The fromRawValue specializations match text exactly
 * and by case, and give nothing for unknown text. A new case needs one row in its table, which
 * serves both directions.
 */
#include "model/ConnectorEnums.h"

#include <array>
#include <utility>

namespace {

// Linear scan; each table holds at most four rows.
template<typename E, std::size_t N>
QString rawOf(const std::array<std::pair<E, QLatin1String>, N> &table, E value)
{
    for (const auto &[e, raw] : table) {
        if (e == value)
            return QString(raw);
    }
    return {};
}

template<typename E, std::size_t N>
std::optional<E> caseOf(const std::array<std::pair<E, QLatin1String>, N> &table, const QString &text)
{
    for (const auto &[e, raw] : table) {
        // The comparison is case-sensitive, so "API" does not match "api".
        if (text == raw)
            return e;
    }
    return std::nullopt;
}

constexpr std::array<std::pair<ConnectorType, QLatin1String>, 2> kConnectorTypes {{
    {ConnectorType::cli, QLatin1String("cli")},
    {ConnectorType::api, QLatin1String("api")},
}};

// These texts are the stored values. If one is changed, fromRawValue returns nothing for values
// already stored under the old text.
constexpr std::array<std::pair<APIConnectorType, QLatin1String>, 4> kApiConnectorTypes {{
    {APIConnectorType::openai, QLatin1String("openai")},
    {APIConnectorType::openaiCompatible, QLatin1String("openaiCompatible")},
    {APIConnectorType::anthropic, QLatin1String("anthropic")},
    {APIConnectorType::googleAI, QLatin1String("googleAI")},
}};

constexpr std::array<std::pair<AdapterType, QLatin1String>, 3> kAdapterTypes {{
    {AdapterType::claude, QLatin1String("claude")},
    {AdapterType::gemini, QLatin1String("gemini")},
    {AdapterType::codex, QLatin1String("codex")},
}};

constexpr std::array<std::pair<AuthMethod, QLatin1String>, 2> kAuthMethods {{
    {AuthMethod::apiKey, QLatin1String("apiKey")},
    {AuthMethod::chatgptOAuth, QLatin1String("chatgptOAuth")},
}};

} // namespace

QString rawValue(ConnectorType value)
{
    return rawOf(kConnectorTypes, value);
}
QString rawValue(APIConnectorType value)
{
    return rawOf(kApiConnectorTypes, value);
}
QString rawValue(AdapterType value)
{
    return rawOf(kAdapterTypes, value);
}
QString rawValue(AuthMethod value)
{
    return rawOf(kAuthMethods, value);
}

template<> std::optional<ConnectorType> fromRawValue<ConnectorType>(const QString &text)
{
    return caseOf(kConnectorTypes, text);
}

template<> std::optional<APIConnectorType> fromRawValue<APIConnectorType>(const QString &text)
{
    return caseOf(kApiConnectorTypes, text);
}

template<> std::optional<AdapterType> fromRawValue<AdapterType>(const QString &text)
{
    return caseOf(kAdapterTypes, text);
}

template<> std::optional<AuthMethod> fromRawValue<AuthMethod>(const QString &text)
{
    return caseOf(kAuthMethods, text);
}
