/*
 * Builds the prompt texts the chat state writes on its own. These are a facilitator greeting in
 * Japanese or English, a Japanese resume prompt quoting recent messages, and the membership
 * comment and notice texts. Each function only joins session fields with fixed text and reads no
 * storage.
 */
#include "app/ChatPrompts.h"

#include "common/Text.h"

#include <QCoreApplication>
#include <QStringList>

namespace ChatPrompts {

std::optional<Agent> activeFacilitator(const Session &session)
{
    for (const Agent &agent : session.agents) {
        // Member order decides between several facilitators, and muted or on-vacation ones are
        // passed over. ChatViewModel skips the greeting when this returns nullopt.
        if (agent.isFacilitator && !agent.isMuted && !agent.isOnVacation)
            return agent;
    }
    return std::nullopt;
}

QString otherMemberNames(const Session &session, const Agent &facilitator)
{
    QStringList names;
    for (const Agent &agent : session.agents) {
        // Matches by id, so every other member is named, even muted or away ones. With the
        // facilitator as the only member, the result is an empty string.
        if (agent.id != facilitator.id)
            names.append(agent.name);
    }
    return names.join(QStringLiteral("、"));
}

QString greeting(const Session &session, const Agent &facilitator, const QString &instruction, bool japanese)
{
    const QString members = otherMemberNames(session, facilitator);
    const QString purpose = session.purpose.displayName();
    // Both texts carry the same fields in the same order; they differ only in language, including
    // the closing line that fixes the reply language.
    if (japanese) {
        return instruction
            + QStringLiteral("\n\nセッションが今開始されました。あなたは司会者です。\nセッション名: ")
            + session.title + QStringLiteral("\n目的: ") + purpose + QStringLiteral("\n参加メンバー: ")
            + members
            + QStringLiteral("\n\n司会者として短い挨拶メッセージを1つ書いてください（2〜3文）:\n"
                             "- 参加メンバーを歓迎し、名前で呼びかけてください\n"
                             "- セッションの目的に合った進め方を軽く提案してください\n"
                             "- ユーザー（人間）にも気軽に話しかけてください\n"
                             "- あなたのキャラクターらしい言い方でお願いします\n"
                             "- 必ず日本語で応答してください");
    }
    return instruction
        + QStringLiteral("\n\nA session has just started. You are the facilitator.\nSession name: ")
        + session.title + QStringLiteral("\nPurpose: ") + purpose + QStringLiteral("\nMembers: ") + members
        + QStringLiteral("\n\nWrite a short greeting message as the facilitator (2-3 sentences):\n"
                         "- Welcome the members and address them by name\n"
                         "- Briefly suggest how to proceed based on the session's purpose\n"
                         "- Also invite the user (human) to feel free to join in\n"
                         "- Write in your character's style\n"
                         "- You must respond in English");
}

namespace {

QString speaker(const Session &session, const Message &message)
{
    // Falls back to a fixed label when the user has no name, and to another when the agent id is
    // absent or no longer a member.
    if (message.role == MessageRole::User)
        return session.userName.isEmpty() ? QStringLiteral("ユーザー") : session.userName;
    if (message.agentId) {
        for (const Agent &agent : session.agents) {
            if (agent.id == *message.agentId)
                return agent.name;
        }
    }
    return QStringLiteral("不明");
}

} // namespace

QString resume(const Session &session, const Agent &facilitator, const QList<Message> &recent)
{
    QStringList lines;
    // Example: 25 messages give first = 15, so indices 15 to 24 are quoted. 4 messages give max(0,
    // -6) = 0, so all four are quoted.
    const qsizetype first = std::max<qsizetype>(0, recent.size() - 10);
    for (qsizetype i = first; i < recent.size(); ++i) {
        const Message &message = recent.at(i);
        lines.append(
            speaker(session, message) + QStringLiteral(": ") + Text::graphemePrefix(message.content, 200));
    }
    // Unlike greeting, this text has no English variant and takes no response-language
    // instruction.
    return QStringLiteral("会話の流れが止まっています。あなたは司会者です。\nセッション名: ") + session.title
        + QStringLiteral("\n目的: ") + session.purpose.displayName() + QStringLiteral("\n参加メンバー: ")
        + otherMemberNames(session, facilitator) + QStringLiteral("\n\n最近の会話:\n")
        + lines.join(QLatin1Char('\n'))
        + QStringLiteral(
            "\n\n司会者として会話を再開させるメッセージを1つ書いてください（2〜3文）:\n"
            "- これまでの議論の流れを踏まえてください\n"
            "- 次に話すべきポイントや、まだ発言していないメンバーへの名指しの呼びかけを含めてください\n"
            "- ユーザー（人間）に質問や確認をせず、エージェント同士で議論を進めてください\n"
            "- あなたのキャラクターらしい言い方でお願いします");
}

QString membershipComment(const QString &agentName, bool joined)
{
    return agentName + QStringLiteral("  has ") + (joined ? QStringLiteral("参加") : QStringLiteral("退出"))
        + QStringLiteral(" the session. Give a brief one-line comment.");
}

QString membershipNotice(const QString &agentName, bool joined)
{
    // Translated in the ChatViewModel context, so these strings sit with the chat screen's
    // translations; %1 is the agent name.
    return joined
        ? QCoreApplication::translate("ChatViewModel", "%1 がセッションに参加しました").arg(agentName)
        : QCoreApplication::translate("ChatViewModel", "%1 がセッションから退出しました").arg(agentName);
}

} // namespace ChatPrompts
