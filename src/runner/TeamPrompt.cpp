/*
 * Builds the compact instruction text for one agent as newline-joined lines in a fixed order:
 * identity, optional persona and traits, optional session, purpose, style, the other members,
 * optional user, the rules, and the facilitator duties. Lines whose inputs are empty are left out.
 * The two helpers turn the purpose and style values into fixed label lines. The speaking agent is
 * kept out of the member list by id, so the roster passed in may include it.
 */
#include "runner/TeamPrompt.h"

#include "common/Text.h"

#include <QStringList>

namespace {

// Gives each listed SessionPurpose value a fixed label; the empty string at the end is returned
// only for a value no case matches.
QString purposeLabel(SessionPurpose purpose)
{
    switch (purpose.value()) {
    case SessionPurpose::FreeChat:
        return QStringLiteral("自由な日常会話");
    case SessionPurpose::Discussion:
        return QStringLiteral("テーマのある議論（根拠を示して意見を述べる）");
    case SessionPurpose::Brainstorm:
        return QStringLiteral("ブレスト（批判禁止、量重視、便乗歓迎）");
    case SessionPurpose::CodeReview:
        return QStringLiteral("コードレビュー（技術的に具体的に）");
    case SessionPurpose::DailyStandup:
        return QStringLiteral("進捗共有（簡潔に状況報告）");
    case SessionPurpose::Learning:
        return QStringLiteral("学習支援（わかりやすく丁寧に）");
    case SessionPurpose::Creative:
        return QStringLiteral("創作・アイデア出し（自由に発想）");
    case SessionPurpose::Task:
        return QStringLiteral("作業・タスク実行（集中して成果物を出す）");
    case SessionPurpose::Research:
        return QStringLiteral("調査・リサーチ（多角的に情報収集）");
    case SessionPurpose::Custom:
        return QStringLiteral("カスタム");
    }
    return {};
}

// Gives each listed ConversationStyle value a fixed line that already carries its own prefix, so
// the caller appends it as is; a value no case matches gives an empty line.
QString styleLine(ConversationStyle style)
{
    switch (style.value()) {
    case ConversationStyle::Deep:
        return QStringLiteral("スタイル: じっくり深く、詳細な分析と具体例を含めて応答");
    case ConversationStyle::Normal:
        return QStringLiteral("スタイル: 簡潔にまとめて応答");
    case ConversationStyle::Casual:
        return QStringLiteral("スタイル: カジュアルに短く（1-2文）");
    case ConversationStyle::Converging:
        return QStringLiteral("スタイル: 収束フェーズ — まとめと合意形成を簡潔に");
    }
    return {};
}

} // namespace

QString buildTeamPrompt(const Agent &agent, const QList<Agent> &members, const QString &userName,
    ConversationStyle conversationStyle, SessionPurpose purpose, const QString &sessionTitle,
    const QString &sessionDescription)
{
    // A traits summary equal to this text is treated as no traits, so both the agent's and each
    // member's traits are left out in that case.
    const QString notSet = QStringLiteral("(not set)");
    QStringList lines;
    // The identity line is always present; the facilitator marker appears only when isFacilitator
    // is set.
    lines.append(QStringLiteral("あなたは「") + agent.name + QStringLiteral("」")
        + (agent.isFacilitator ? QStringLiteral("（進行役）") : QString())
        + QStringLiteral("です。日本語で応答してください。"));
    // An empty persona adds no line; a long one is cut by graphemePrefix to 150.
    if (!agent.persona.isEmpty())
        lines.append(QStringLiteral("ペルソナ: ") + Text::graphemePrefix(agent.persona, 150));
    const QString summary = agent.traits.summary();
    if (summary != notSet)
        lines.append(QStringLiteral("スタイル: ") + summary);
    // The description is shown only together with a title; a description without a title is
    // dropped.
    if (!sessionTitle.isEmpty()) {
        QString session = QStringLiteral("セッション: ") + sessionTitle;
        if (!sessionDescription.isEmpty())
            session += QStringLiteral(" — ") + Text::graphemePrefix(sessionDescription, 80);
        lines.append(session);
    }
    lines.append(QStringLiteral("目的: ") + purposeLabel(purpose));
    lines.append(styleLine(conversationStyle));

    // Members keep roster order; an id equal to the agent's skips that entry, and so does any
    // duplicate of it.
    QStringList memberLines;
    for (const Agent &member : members) {
        if (member.id == agent.id)
            continue;
        const QString memberSummary = member.traits.summary();
        memberLines.append(QStringLiteral("- ") + member.name
            + (member.isFacilitator ? QStringLiteral("(進行役)") : QString())
            + (memberSummary != notSet ? QStringLiteral(" [") + memberSummary + QLatin1Char(']')
                                       : QString()));
    }
    // With no other members, the whole member section, header included, is omitted.
    if (!memberLines.isEmpty())
        lines.append(QStringLiteral("チームメンバー:\n") + memberLines.join(QLatin1Char('\n')));
    if (!userName.isEmpty())
        lines.append(QStringLiteral("ユーザー: ") + userName);
    // The mention example uses the user's name, or a generic word when there is no name.
    const QString mentionExample = userName.isEmpty() ? QStringLiteral("ユーザー") : userName;
    lines.append(QStringLiteral("ルール:\n- 「") + agent.name
        + QStringLiteral("」として発言。他メンバーになりすまさない。名乗り不要。\n- "
                         "他メンバーに話を振る時は「@名前」形式（例: @")
        + mentionExample
        + QStringLiteral("）。\n- 会話に建設的に貢献する。\n- ファイルパスやシステム情報を会話に含めない。"));
    if (agent.isFacilitator)
        lines.append(QStringLiteral(
            "進行役の責任: 全員に発言機会を配慮、質問を適切なメンバーに割り振り、脱線時は軌道修正。"));
    // Single newlines join everything, so sections are not separated by blank lines.
    return lines.join(QLatin1Char('\n'));
}
