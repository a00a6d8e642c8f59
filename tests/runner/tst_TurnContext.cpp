/*
 * Exercises the runner's prepareTurn, which gathers memories, relationship and related-member
 * hints, history and system prompts into a TurnContext. Each test seeds storage through the
 * harness, prepares a turn and checks the fields that come back. The cooldown test drives a
 * ManualClock so that time moves only when advanced. The other tests use the harness defaults,
 * where the codex agent is A1 in session S1.
 */
#include "common/Id.h"
#include "common/TimeFormat.h"
#include "runner/RunnerHarness.h"
#include "storage/AgentRepository.h"
#include "storage/MemoryRepository.h"
#include "support/TestTime.h"

#include <QTest>

namespace {

// Prompt text for every prepared turn; memories and the outsider's affinity reuse it word for word
// so that they match the topic.
const QString kTopic = QStringLiteral("design review testing strategy");

void addMemory(RunnerHarness &h, const QString &agentId, MemoryCategory category, const QString &content,
    double confidence)
{
    AgentMemory memory;
    memory.id = newId();
    memory.agentId = agentId;
    memory.category = category;
    memory.content = content;
    memory.confidence = confidence;
    // Importance and timestamps are fixed, so only category, content and confidence vary between
    // tests.
    memory.importance = 0.9;
    memory.createdAt = TimeFormat::nowIso();
    memory.lastAccessed = memory.createdAt;
    h.storage.manager().memories().insert(memory);
}

// An agent outside the session whose interests match the topic exactly.
void addOutsider(RunnerHarness &h)
{
    // O1 is never added to a session, so it can only appear through the related-members hint.
    h.storage.addAgent(QStringLiteral("O1"), QStringLiteral("Olive"), QStringLiteral("2026-01-03T00:00:00Z"));
    addMemory(h, QStringLiteral("O1"), MemoryCategory::Affinity, kTopic, 0.9);
}

TurnContext prepare(RunnerHarness &h, const QString &sessionId = QStringLiteral("S1"),
    MessageRole role = MessageRole::Agent, const Agent *who = nullptr)
{
    // Runs prepareTurn to completion for the harness's codex agent, unless another is given, with
    // the shared topic as prompt text.
    return runTask(h.runner->prepareTurn(who ? *who : h.agent(QStringLiteral("codex")), sessionId, kTopic,
        role, std::nullopt, std::nullopt, {}, std::nullopt));
}

} // namespace

class TestTurnContext : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The related-members hint names an agent at most once an hour per session.
    void relatedMembersCooldown()
    {
        // The clock starts at the current time and moves only by advance, so the one-hour window
        // is crossed exactly.
        ManualClock clock(QDateTime::currentDateTimeUtc());
        RunnerHarness h(nullptr, QStringLiteral("Mika"), &clock);
        addOutsider(h);
        h.storage.addSession(QStringLiteral("S2"));
        // S2 also gets A1, giving a second session whose cooldown is tracked apart from S1's.
        h.storage.manager().sessions().addAgent(QStringLiteral("S2"), QStringLiteral("A1"));

        const QString line = QStringLiteral("- Olive: ") + kTopic;
        // The first turn names Olive. The immediate second turn is already inside the hour, so its
        // full prompt carries no related-members heading.
        QVERIFY(prepare(h).relatedMembersSection.endsWith(line));
        QVERIFY(prepare(h).fullSystemPrompt.contains(QStringLiteral("## 関連メンバーの気配")) == false);
        // After 59 minutes (3,540,000 ms) S1 stays silent, yet S2 still names Olive because it has
        // not used its own window.
        clock.advance(59 * 60 * 1000);
        QCOMPARE(prepare(h).relatedMembersSection, QString());
        QVERIFY(prepare(h, QStringLiteral("S2")).relatedMembersSection.endsWith(line));
        // One more minute makes 3,600,000 ms, exactly one hour since the first hint, and S1 names
        // Olive again.
        clock.advance(60 * 1000);
        QVERIFY(prepare(h).relatedMembersSection.startsWith(
            QStringLiteral("## 関連メンバーの気配\n以下のメンバーは")));
    }

    void relationshipLine()
    {
        RunnerHarness h;
        const QString probing = QStringLiteral("現在の関係性ステータス: 「探り中」");
        // With no memories, the status is 「探り中」.
        QVERIFY(prepare(h).relationshipHint.startsWith(probing)); // no memories
        addMemory(h, QStringLiteral("A1"), MemoryCategory::Preference, kTopic, 0.75);
        addMemory(
            h, QStringLiteral("A1"), MemoryCategory::Personality, kTopic + QStringLiteral(" lover"), 0.75);
        // The outsider's memory belongs to O1, so A1's turn loads only its own two memories. Those
        // two, at 0.75 each, move the status to 「噛み合い」.
        addOutsider(h);
        const TurnContext turn = prepare(h);
        QCOMPARE(turn.memories.size(), 2);
        QVERIFY(turn.relationshipHint.startsWith(QStringLiteral("現在の関係性ステータス: 「噛み合い」")));
        QVERIFY(turn.promptText.isEmpty() == false);
        // Reaction turns carry no relationship hint.
        QCOMPARE(prepare(h, QStringLiteral("S1"), MessageRole::Reaction).relationshipHint, QString());
    }

    void memoryOffAndRoutingTurnsCarryNothing()
    {
        RunnerHarness h;
        addMemory(h, QStringLiteral("A1"), MemoryCategory::Preference, kTopic, 0.75);
        // A stored tool session id for A1 in S1, used to see which turns resume it.
        h.storage.manager().sessions().setCliSessionId(
            QStringLiteral("S1"), QStringLiteral("A1"), QStringLiteral("tool"));
        h.storage.addMessage("M1", QStringLiteral("S1"), MessageRole::User, QStringLiteral("earlier"));

        // A routing turn drops memories, the tool session and extraction. Its prompt text is the
        // bare topic, even though an earlier user message exists.
        const TurnContext routing = prepare(h, QStringLiteral("S1"), MessageRole::FacilitatorInternal);
        QVERIFY(routing.memories.isEmpty());
        QVERIFY(!routing.cliSessionId);
        QVERIFY(!routing.extractMemories);
        QCOMPARE(routing.promptText, kTopic);

        // Turning memory off for the session empties the memories and the hint and stops
        // extraction, but the tool session is still resumed.
        h.storage.manager().sessionSettings().set(
            QStringLiteral("S1"), QStringLiteral("memory.enabled"), QStringLiteral("false"));
        const TurnContext off = prepare(h);
        QVERIFY(off.memories.isEmpty());
        QCOMPARE(off.relationshipHint, QString());
        QVERIFY(!off.extractMemories);
        QCOMPARE(off.cliSessionId, std::optional<QString>(QStringLiteral("tool")));
    }

    void unreadableSessionStillRuns()
    {
        RunnerHarness h;
        const Agent ann = h.agent(QStringLiteral("codex"));
        // No session exists for this id, yet the turn still builds. It has no session, the agent
        // as its only member, and the Normal style and FreeChat purpose as defaults.
        const TurnContext turn = prepare(h, QStringLiteral("missing"), MessageRole::Agent, &ann);
        QVERIFY(!turn.session);
        QCOMPARE(turn.members.size(), 1);
        QCOMPARE(turn.members.first().id, QStringLiteral("A1"));
        QCOMPARE(turn.conversationStyle, ConversationStyle(ConversationStyle::Normal));
        QCOMPARE(turn.purpose, SessionPurpose(SessionPurpose::FreeChat));
        QCOMPARE(turn.promptText, kTopic);
    }

    // claude gets the memory sections with its prompt text; only the core prompt is fingerprinted.
    void claudeMemorySectionsTravelWithThePrompt()
    {
        RunnerHarness h;
        addMemory(h, QStringLiteral("A1"), MemoryCategory::Preference, kTopic, 0.75);
        const Agent ann = h.agent(QStringLiteral("claude"));
        // For claude, the memory sections lead the prompt text under a context header; they appear
        // in the full system prompt but not in the core one.
        const TurnContext turn = prepare(h, QStringLiteral("S1"), MessageRole::Agent, &ann);
        QVERIFY(turn.promptText.startsWith(QStringLiteral("【コンテキスト情報】\n## Behavioral Hints\n")));
        QVERIFY(!turn.coreSystemPrompt.contains(QStringLiteral("## Your Memories")));
        QVERIFY(turn.fullSystemPrompt.contains(QStringLiteral("## Your Memories")));
        // The fingerprint is a 64-character string, and this first prepared turn reports the
        // system prompt as changed.
        QCOMPARE(turn.fingerprint.size(), 64);
        QVERIFY(turn.systemPromptChanged);
    }

    // One 2 MB paste must not make every later request of the session too large: in later
    // turns' history it is cut to the context budget ("context.maxTokenEstimate", 8000 by
    // default) and marked, while the turn that answers it gets it whole.
    void oversizedMessageIsCutInLaterHistory_data()
    {
        QTest::addColumn<bool>("resumed"); // the agent's tool session is resumed
        QTest::addColumn<bool>("answering"); // the turn answers the paste itself
        QTest::newRow("fresh session, a later turn") << false << false;
        QTest::newRow("fresh session, the turn answering it") << false << true;
        QTest::newRow("resumed session, a later turn") << true << false;
        QTest::newRow("resumed session, the turn answering it") << true << true;
    }
    void oversizedMessageIsCutInLaterHistory()
    {
        QFETCH(bool, resumed);
        QFETCH(bool, answering);
        RunnerHarness h;
        h.addBob();
        // Two million x between markers; BEGIN surviving and END missing show that the paste is
        // cut from its end.
        const QString paste = QStringLiteral("BEGIN") + QString(2000000, QLatin1Char('x')) + QStringLiteral("END");
        h.storage.addMessage(QStringLiteral("M1"), QStringLiteral("S1"), MessageRole::User,
            QStringLiteral("first question"), QStringLiteral("2026-01-01T10:00:00Z"));
        h.storage.addMessage(QStringLiteral("M2"), QStringLiteral("S1"), MessageRole::Agent,
            QStringLiteral("Ann's answer"), QStringLiteral("2026-01-01T10:01:00Z"), QStringLiteral("A1"));
        h.storage.addMessage(QStringLiteral("M3"), QStringLiteral("S1"), MessageRole::Agent, paste,
            QStringLiteral("2026-01-01T10:02:00Z"), QStringLiteral("B1"));
        // Only the later-turn cases add the user's next message, so in the answering cases the
        // paste is the latest message and also the prompt itself.
        if (!answering)
            h.storage.addMessage(QStringLiteral("M4"), QStringLiteral("S1"), MessageRole::User,
                QStringLiteral("next"), QStringLiteral("2026-01-01T10:03:00Z"));
        // A stored tool session makes the turn a resumed one; both kinds of turn must cut the
        // paste the same way.
        if (resumed)
            h.storage.manager().sessions().setCliSessionId(
                QStringLiteral("S1"), QStringLiteral("A1"), QStringLiteral("tool-session"));

        const QString prompt = answering ? paste : QStringLiteral("next");
        const TurnContext turn = runTask(h.runner->prepareTurn(h.agent(QStringLiteral("codex")),
            QStringLiteral("S1"), prompt, MessageRole::Agent, std::nullopt, std::nullopt, {}, std::nullopt));
        if (answering) {
            // The turn that answers the paste gets it whole and unmarked.
            QVERIFY(turn.promptText.contains(paste));
            QVERIFY(!turn.promptText.contains(QStringLiteral("…[truncated]")));
        } else {
            QVERIFY(turn.promptText.contains(QStringLiteral("BEGIN")));
            // The marker follows the kept x's. About 8000 tokens at roughly four Latin letters
            // each is some 32000 characters, so staying under 33000 shows the cut follows the
            // budget, with room for the other messages.
            QVERIFY(turn.promptText.contains(QStringLiteral("x…[truncated]")));
            QVERIFY(!turn.promptText.contains(QStringLiteral("END")));
            QVERIFY2(turn.promptText.size() < 33000, qPrintable(QString::number(turn.promptText.size())));
            // The current prompt still ends the text.
            QVERIFY(turn.promptText.endsWith(QStringLiteral("next")));
        }
    }
};

QTEST_GUILESS_MAIN(TestTurnContext)
#include "tst_TurnContext.moc"
