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
    return {QStringLiteral("R-") + messageId + emoji, messageId, std::move(agentId), emoji,
        QStringLiteral("2025-03-04T06:00:00Z")};
}

inline QList<Message> messages()
{
    const QString sakura = QStringLiteral("AGENT-SAKURA");
    const QString critic = QStringLiteral("AGENT-CRITIC");
    const QString gone = QStringLiteral("GONE-7F3A");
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
    remark.reactions = {reaction(remark.id, sakura, fire), reaction(remark.id, std::nullopt, thumbs),
        reaction(remark.id, gone, fire)};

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
    return {QLocale(QLocale::Japanese, QLocale::Japan), QTimeZone("Asia/Tokyo"),
        QDateTime(QDate(2025, 3, 5), QTime(1, 2, 3), QTimeZone::utc())};
}

inline QByteArray golden(const QString &name)
{
    QFile file(QStringLiteral(COLLOQUIN_FIXTURES_DIR "/export/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace ExportFixture
