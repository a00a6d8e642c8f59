/*
 * Builds a phase-classification prompt from the tail of a conversation, asks the on-device model
 * for one word, and maps that word back to a ConversationStyle. detectPhase checks the message
 * count and the model, calls phasePrompt, awaits the model's answer, and hands it to parsePhase;
 * any exception from the model is logged and yields no style.
 */
#include "engine/ContextManager.h"

#include "clients/FoundationModelConnector.h"
#include "common/Text.h"
#include "engine/EngineLogging.h"

namespace {

constexpr qsizetype kFewestMessages = 3;
constexpr qsizetype kMessagesShown = 5;
constexpr qsizetype kCharactersShown = 100;

// The agent id wins over the role, so a message that carries an agent id is labelled "agent"
// whatever its role; anything neither agent nor user is labelled "system".
QString label(const Message &message)
{
    if (message.agentId)
        return QStringLiteral("agent");
    if (message.role == MessageRole::User)
        return QStringLiteral("user");
    return QStringLiteral("system");
}

} // namespace

ContextManager::ContextManager(std::shared_ptr<FoundationModelConnector> onDevice)
    : m_onDevice(std::move(onDevice))
{
}

QString ContextManager::phasePrompt(ConversationStyle current, const QList<Message> &messages)
{
    QStringList lines;
    // Takes the tail: with 8 messages mid starts at 3 and keeps indices 3 to 7; with 4 messages
    // the start clamps to 0 and all four are kept.
    for (const Message &message : messages.mid(std::max<qsizetype>(0, messages.size() - kMessagesShown))) {
        lines.append(QStringLiteral("[") + label(message) + QStringLiteral("] ")
            + Text::graphemePrefix(message.content, kCharactersShown));
    }
    return QStringLiteral(
               "以下の会話の直近メッセージを見て、現在の会話フェーズを1つ選んでください。\n\nフェーズ:\n- "
               "casual: 挨拶、雑談、軽い話題\n- normal: 議題が出て通常の議論が進行中\n- deep: "
               "議論が白熱、詳細な分析や反論が飛び交っている\n- converging: "
               "結論に向かっている、まとめや合意形成の段階\n\n現在のフェーズ: ")
        + current.rawValue() + QStringLiteral("\n\n直近メッセージ:\n") + lines.join(QLatin1Char('\n'))
        + QStringLiteral("\n\n回答は casual, normal, deep, converging のいずれか1語のみ。");
}

std::optional<ConversationStyle> ContextManager::parsePhase(const QString &answer)
{
    // Surrounding whitespace and case are ignored, so an answer of "  Deep\n" is looked up as
    // "deep".
    return ConversationStyle::fromRawValue(Text::trimmed(answer).toLower());
}

QCoro::Task<std::optional<ConversationStyle>> ContextManager::detectPhase(
    ConversationStyle current, QList<Message> messages)
{
    // The null check comes before isAvailable, so a speaker built without a connector returns
    // nothing instead of dereferencing it.
    if (messages.size() < kFewestMessages || !m_onDevice || !m_onDevice->isAvailable())
        co_return std::nullopt;
    const QString prompt = phasePrompt(current, messages);
    std::optional<QString> answer;
    try {
        answer = co_await m_onDevice->respond(prompt, std::nullopt);
    } catch (const std::exception &error) {
        // A failed classification changes nothing: the style stays.
        qCDebug(lcOrchestrator, "Phase classification failed: %s", error.what());
    } catch (...) {
        // Not an exception of ours; the style stays all the same.
        qCDebug(lcOrchestrator, "Phase classification failed");
    }
    // The answer stays empty when respond threw, since the catch blocks leave it unset.
    if (!answer)
        co_return std::nullopt;
    co_return parsePhase(*answer);
}
