/*
 * Builds fixed in-memory data for the export tests, with no database involved. session(),
 * messages() and context() give the small conversation and the moment and zone it is exported at,
 * and golden() reads an expected output file. largeConversation() reuses session(), agent(),
 * message() and reaction() and derives every message from its index, so the same count always
 * yields the same data. Each function returns fresh values and shares no state between calls.
 */
#pragma once

#include "model/Message.h"
#include "model/Session.h"
#include "ui/export/ExportContext.h"

#include <QFile>
#include <QList>
#include <QString>

// The small conversation the export goldens (tests/fixtures/export) are written from: Japanese
// and English, a multi-line message with bold, inline code and a code fence, an @mention,
// reactions by the user, two agents and one that left, execution times, a system and an
// autonomous message, a facilitator-internal and a reaction message (both left out), an author
// who left the session, and times as storage holds them (the session's in SQLite's form).
namespace ExportFixture {

// Every agent gets the same creation time, so only id, name, connector and avatar tell them apart.
inline Agent agent(const QString &id, const QString &name, const QString &connector, AgentAvatar avatar)
{
    Agent agent;
    agent.id = id;
    agent.name = name;
    agent.connector = connector;
    agent.avatar = std::move(avatar);
    agent.createdAt = QStringLiteral("2025-03-01T00:00:00Z");
    return agent;
}

inline Session session()
{
    Session session;
    session.id = QStringLiteral("SESSION-1");
    session.title = QStringLiteral("設計レビュー <Export> & 議事録");
    // Messages below use ISO text with T and Z, and M7 also carries milliseconds; this one uses a
    // space and no zone.
    session.createdAt = QStringLiteral("2025-03-04 05:06:07");
    session.purpose = SessionPurpose::CodeReview;
    session.conversationStyle = ConversationStyle::Deep;
    session.agents = {agent(QStringLiteral("AGENT-SAKURA"), QStringLiteral("さくら"),
                          QStringLiteral("claude"), AgentAvatar::preset(QStringLiteral("cat"))),
        agent(QStringLiteral("AGENT-CRITIC"), QStringLiteral("Critic"), QStringLiteral("codex"),
            AgentAvatar::custom(QStringLiteral("critic.png"))),
        agent(QStringLiteral("AGENT-WRITER"), QStringLiteral("Writer"), QStringLiteral("gemini"),
            AgentAvatar::preset(QStringLiteral("owl")))};
    return session;
}

// Every message belongs to SESSION-1; the execution time stays empty unless passed.
inline Message message(const QString &id, MessageRole role, std::optional<QString> agentId,
    const QString &content, const QString &createdAt, std::optional<qint64> executionTimeMs = {})
{
    Message message;
    message.id = id;
    message.sessionId = QStringLiteral("SESSION-1");
    message.role = role;
    message.agentId = std::move(agentId);
    message.content = content;
    message.createdAt = createdAt;
    message.metadata.executionTimeMs = executionTimeMs;
    return message;
}

inline Reaction reaction(const QString &messageId, std::optional<QString> agentId, const QString &emoji)
{
    // The id joins message, emoji and author, with "USER" standing in for no agent. For example,
    // the user's thumbs on M2 is "R-M2" + thumbs + "USER". Two reactions with the same message,
    // emoji and author would therefore share an id.
    const QString id = QStringLiteral("R-") + messageId + emoji + agentId.value_or(QStringLiteral("USER"));
    return {id, messageId, std::move(agentId), emoji, QStringLiteral("2025-03-04T06:00:00Z")};
}

inline QList<Message> messages()
{
    const QString sakura = QStringLiteral("AGENT-SAKURA");
    const QString critic = QStringLiteral("AGENT-CRITIC");
    const QString gone = QStringLiteral("GONE-7F3A");
    // These escapes are kept in variables so the reactions and the M5 content use identical
    // strings.
    const QString thumbs = QStringLiteral("\U0001F44D");
    const QString fire = QStringLiteral("\U0001F525");

    Message review = message(QStringLiteral("M2"), MessageRole::Agent, sakura,
        QStringLiteral("了解しました。ポイントは3つです。\n1. **文字数** は `graphemeCount` で数えます。\n"
                       "2. プレビューは先頭の10万文字だけ表示します。\n\n```cpp\n"
                       "auto doc = ChatExporter::generate(session, messages, format);\n```"),
        QStringLiteral("2025-03-04T05:07:30Z"), 2350);
    review.reactions = {reaction(review.id, std::nullopt, thumbs), reaction(review.id, critic, thumbs)};

    Message remark = message(QStringLiteral("M4"), MessageRole::Autonomous, critic,
        QStringLiteral("I'd add one thing: escape the <title> and \"quotes\" in HTML. Agreed on the rest."),
        QStringLiteral("2025-03-04T05:09:00Z"), 800);
    // The third reaction is by GONE-7F3A, which is not among session().agents, the same id that
    // authors M7.
    remark.reactions = {reaction(remark.id, sakura, fire), reaction(remark.id, std::nullopt, thumbs),
        reaction(remark.id, gone, fire)};

    // The list is in createdAt order from M1 to M8. M3 holds a JSON action payload as its text,
    // and M5's whole content is the thumbs emoji.
    return {message(QStringLiteral("M1"), MessageRole::User, std::nullopt,
                QStringLiteral("@さくら 新しいエクスポート機能の設計をレビューしてください。"
                               "**Markdown**・HTML・議事録の3形式です。"),
                QStringLiteral("2025-03-04T05:06:07Z")),
        review,
        message(QStringLiteral("M3"), MessageRole::FacilitatorInternal, sakura,
            QStringLiteral("{\"action\":\"assign\",\"assignees\":[\"Critic\"]}"),
            QStringLiteral("2025-03-04T05:08:00Z")),
        remark,
        message(QStringLiteral("M5"), MessageRole::Reaction, critic, thumbs,
            QStringLiteral("2025-03-04T05:09:30Z")),
        message(QStringLiteral("M6"), MessageRole::System, std::nullopt,
            QStringLiteral("さくら がセッションに参加しました"), QStringLiteral("2025-03-04T05:10:00Z")),
        message(QStringLiteral("M7"), MessageRole::Agent, gone,
            QStringLiteral("以上で結論です。次のステップはテストの追加です。"),
            QStringLiteral("2025-03-04T05:12:30.500Z"), 470),
        message(QStringLiteral("M8"), MessageRole::User, std::nullopt,
            QStringLiteral("ありがとう！ Let's ship it."), QStringLiteral("2025-03-04T05:15:00Z"))};
}

// Japanese, Tokyo, one fixed moment (10:02 in Tokyo on the next day).
inline ExportContext context()
{
    // 01:02:03 UTC plus nine hours for Tokyo gives 10:02:03 on 5 March.
    return {QLocale(QLocale::Japanese, QLocale::Japan), QTimeZone("Asia/Tokyo"),
        QDateTime(QDate(2025, 3, 5), QTime(1, 2, 3), QTimeZone::utc())};
}

#ifdef COLLOQUIN_FIXTURES_DIR
inline QByteArray golden(const QString &name)
{
    // The macro's string literal is joined with "/export/" at compile time, and the whole function
    // exists only when that macro is defined.
    QFile file(QStringLiteral(COLLOQUIN_FIXTURES_DIR "/export/") + name);
    // A missing or unreadable file yields an empty array rather than an error.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
#endif

// A long session as people really hold them: five agents, `count` messages in a fixed rotation
// of Japanese and English texts with mentions, bold, inline code, code blocks and lists, agent
// messages with execution times, reactions on every third message, an unprompted turn every
// seventh and a notice every fiftieth, one second apart.
struct LargeConversation
{
    Session session;
    QList<Message> messages;
};

// The session keeps its three agents and gains two, so the rotation covers five: message i is
// spoken by agent i % 5.
inline LargeConversation largeConversation(int count)
{
    LargeConversation large;
    large.session = session();
    large.session.title = QStringLiteral("長いセッション: design/review 2025");
    large.session.agents.append(agent(QStringLiteral("AGENT-MIKA"), QStringLiteral("ミカ"),
        QStringLiteral("ollama"), AgentAvatar::preset(QStringLiteral("fox"))));
    large.session.agents.append(agent(QStringLiteral("AGENT-ORBIT"), QStringLiteral("Orbit"),
        QStringLiteral("claude-api"), AgentAvatar::preset(QStringLiteral("robot"))));
    const QList<Agent> &agents = large.session.agents;
    // The four emoji are indexed separately for the user's and the agent's reaction below.
    const QStringList emoji {
        QStringLiteral("👍"), QStringLiteral("🔥"), QStringLiteral("🎉"), QStringLiteral("🤔")};
    // Message i is stamped start plus i seconds, so i = 61 gives 01:01:01 on 4 March.
    const QDateTime start(QDate(2025, 3, 4), QTime(1, 0), QTimeZone::utc());
    large.messages.reserve(count);
    for (int i = 0; i < count; ++i) {
        const Agent &speaker = agents.at(i % agents.size());
        QString content;
        // The text repeats every six messages, while the speaker repeats every five, so a given
        // text and speaker pair recurs every 30 messages.
        switch (i % 6) {
        case 0:
            content = QStringLiteral(
                "@%1 この設計案についてどう思いますか？ 特に `SessionStore` の扱いが気になります (%2)")
                          .arg(speaker.name)
                          .arg(i);
            break;
        case 1:
            content = QStringLiteral(
                "## レビュー %1\n\n全体として **良い構成** です。ただし `snake_case` の命名が"
                "混在しているので、統一したほうが読みやすくなります。\n\n- 入力の検証を追加する\n"
                "- エラーメッセージを日本語にする\n- テストを増やす")
                          .arg(i);
            break;
        // Because 6 and 100 share the factor 2, the extra sentence lands where i % 300 == 2: i =
        // 2, 302, 602 and so on.
        case 2:
            content = QStringLiteral(
                "Message %1: I looked at the **storage layer** and the `transaction` helper. The "
                "retry loop should back off, and the old cache can go.")
                          .arg(i);
            // Decisions are rare: the minutes list a few dozen, not every other message.
            if (i % 100 == 2)
                content += QStringLiteral(" Agreed with the plan.");
            break;
        case 3:
            content = QStringLiteral("了解しました。%1 番の件は明日までに対応します。").arg(i);
            break;
        case 4:
            content = QStringLiteral(
                "Here is the fix for case %1:\n\n```cpp\nint main()\n{\n    return run(argc, argv);\n}\n"
                "```\n\nそれから、@Writer さんにドキュメントの更新をお願いします。")
                          .arg(i);
            break;
        // Covers i % 6 == 5: the paragraph repeated four times makes a long line for wrapping.
        default:
            content = QStringLiteral("長い段落のテキストです。日本語と English words "
                                     "が混ざった文章で、折り返しを確かめます。")
                          .repeated(4)
                + QStringLiteral(" (%1)").arg(i);
        }
        MessageRole role = MessageRole::Agent;
        std::optional<QString> author = speaker.id;
        // The checks run in order. Since 50 is even, i % 50 == 49 only hits odd i (49, 99, …),
        // which would otherwise be agent turns. Even i are user messages. Among the odd rest, i %
        // 7 == 3 (3, 17, 31, …) makes an autonomous turn, so those fall every 14 messages.
        if (i % 50 == 49) {
            role = MessageRole::System;
            author.reset();
        } else if (i % 2 == 0) {
            role = MessageRole::User;
            author.reset();
        } else if (i % 7 == 3) {
            role = MessageRole::Autonomous;
        }
        // Ids are "L" plus the index, for example "L42".
        Message message = ExportFixture::message(QStringLiteral("L%1").arg(i), role, author, content,
            start.addSecs(i).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z'));
        if (author)
            message.metadata.executionTimeMs = 900 + (i * 37) % 4000;
        // For i = 3, the user reacts with emoji 3 and agent (3 + 1) % 5 = 4 (AGENT-ORBIT) with
        // emoji (3 / 3) % 4 = 1. The two authors differ, so their reaction ids never clash.
        if (i % 3 == 0) {
            message.reactions.append(reaction(message.id, std::nullopt, emoji.at(i % emoji.size())));
            message.reactions.append(reaction(
                message.id, agents.at((i + 1) % agents.size()).id, emoji.at((i / 3) % emoji.size())));
        }
        large.messages.append(message);
    }
    return large;
}

} // namespace ExportFixture
