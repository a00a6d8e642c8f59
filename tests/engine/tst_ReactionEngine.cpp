/*
 * Drives ReactionEngine::processReactions through an EngineFixture whose fake agent runner returns
 * scripted JSON replies and whose random source is fed fixed values. Each test checks which
 * members are asked, what is stored as reactions and which intents come back. Each test builds a
 * Scene, adds members with traits and posts a message through storage. It then either runs the
 * reaction task to completion, or starts it and releases held turns one at a time to control the
 * order in which they finish. The change callback counts how often the engine signals a change,
 * and stored reactions are read back through the fixture's database.
 */
#include "engine/ReactionEngine.h"
#include "support/EngineFixture.h"
#include "support/RunTask.h"

#include <QTest>

using namespace std::chrono_literals;
using Outcome = FakeAgentTurnRunner::Outcome;

namespace {

// Builds the JSON reply a member gives to a reaction turn; reacts("👍", true) yields
// {"reaction":"👍","want_to_speak":true}.
Outcome reacts(const QString &emoji, bool wantToSpeak = false)
{
    return Outcome::reply(QStringLiteral("{\"reaction\":\"%1\",\"want_to_speak\":%2}")
                              .arg(emoji, wantToSpeak ? QStringLiteral("true") : QStringLiteral("false")));
}

// Members are initialised in declaration order, so f exists before engine is read from its
// orchestrator.
struct Scene
{
    EngineFixture f;
    std::shared_ptr<ReactionEngine> engine = f.orchestrator->reactionEngine();
    // Incremented by the change callback handed to the engine in start, so tests can count the
    // reported changes.
    int changes = 0;

    // Stores a message with a generated id and time: the third post gets id M3 with seconds field
    // 03. With an author it is an agent message from that member, otherwise a user message.
    Message post(const QString &content, const std::optional<QString> &author = std::nullopt)
    {
        const int n = ++m_messages;
        return f.storage.addMessage(QStringLiteral("M") + QString::number(n), EngineFixture::kSession,
            author ? MessageRole::Agent : MessageRole::User, content,
            QStringLiteral("2026-01-01T10:00:%1Z").arg(n, 2, 10, QLatin1Char('0')), author);
    }
    // Returns the reaction task without driving it, so a test can release held turns before
    // awaiting the result.
    QCoro::Task<QHash<QString, AutonomousIntent>> start(const Message &message)
    {
        return engine->processReactions(EngineFixture::kSession, message, [this] { ++changes; });
    }
    // Runs the task to completion and returns the intents keyed by member id.
    QHash<QString, AutonomousIntent> react(const Message &message) { return runTask(start(message)); }

private:
    int m_messages = 0;
};

} // namespace

class TestReactionEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void whoIsAsked()
    {
        Scene s;
        s.f.addMember(QStringLiteral("A"), QStringLiteral("Author"), {.role = RoleTrait::leader});
        s.f.addMember(QStringLiteral("X"), QStringLiteral("Codex"),
            {.connector = QStringLiteral("codex"), .role = RoleTrait::leader});
        s.f.addMember(QStringLiteral("I"), QStringLiteral("OnDevice"),
            {.connector = QStringLiteral("apple-intelligence"), .role = RoleTrait::leader});
        s.f.addMember(
            QStringLiteral("M"), QStringLiteral("Muted"), {.muted = true, .role = RoleTrait::leader});
        s.f.addMember(
            QStringLiteral("V"), QStringLiteral("Away"), {.onVacation = true, .role = RoleTrait::leader});
        s.f.addMember(QStringLiteral("L"), QStringLiteral("Leader"), {.role = RoleTrait::challenger});
        s.f.addMember(QStringLiteral("N"), QStringLiteral("NoRole1"));
        s.f.addMember(
            QStringLiteral("P"), QStringLiteral("NoRole2"), {.connector = QStringLiteral("gemini")});
        s.f.addMember(QStringLiteral("O"), QStringLiteral("Observer"),
            {.connector = QStringLiteral("gemini"), .role = RoleTrait::observer});
        // The test expects these three values to be drawn by NoRole1, NoRole2 and Observer in that
        // order.
        s.f.random->pushUnit(0.29); // NoRole1: below 0.3, chosen
        s.f.random->pushUnit(0.31); // NoRole2: not chosen
        s.f.random->pushUnit(0.14); // Observer: below 0.15, chosen
        // The poster A is expected to be left out, as are the codex and apple-intelligence
        // members, the muted one and the one on vacation, even though all of them are leaders.
        s.react(s.post(QStringLiteral("hi"), QStringLiteral("A")));
        QStringList asked = s.f.runner->callers(MessageRole::Reaction);
        asked.sort();
        QCOMPARE(asked, (QStringList {QStringLiteral("L"), QStringLiteral("N"), QStringLiteral("O")}));
        for (const FakeAgentTurnRunner::Call &call : s.f.runner->calls()) {
            // Every reaction turn is expected to wait at most 15 seconds for its lock and to carry
            // neither a speaker name nor a trigger message id.
            QCOMPARE(call.mutexTimeout, std::optional<std::chrono::milliseconds>(15000ms));
            QCOMPARE(call.speakerName, std::nullopt);
            QCOMPARE(call.triggerMessageId, std::nullopt);
        }
    }

    void atMostTwoPerConnector()
    {
        Scene s;
        // All three share the fixture's default connector, so only two of them are expected to get
        // a reaction turn.
        for (const QString &id : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
            s.f.addMember(id, id, {.role = RoleTrait::leader});
        s.react(s.post(QStringLiteral("hi")));
        QCOMPARE(s.f.runner->calls(MessageRole::Reaction).size(), 2);
    }

    void answersAreHandledInCompletionOrder()
    {
        Scene s;
        s.f.addMember(QStringLiteral("A"), QStringLiteral("Alice"), {.role = RoleTrait::leader});
        s.f.addMember(QStringLiteral("B"), QStringLiteral("Bob"),
            {.connector = QStringLiteral("gemini"), .role = RoleTrait::leader});
        s.f.addMember(QStringLiteral("C"), QStringLiteral("Carol"),
            {.connector = QStringLiteral("gemini"), .role = RoleTrait::leader});
        // Held outcomes stay pending until released, which lets the test choose the finish order
        // B, C, A.
        s.f.runner->script(
            QStringLiteral("A"), MessageRole::Reaction, reacts(QStringLiteral("🔥"), true).held());
        s.f.runner->script(QStringLiteral("B"), MessageRole::Reaction, reacts(QStringLiteral("👍")).held());
        s.f.runner->script(
            QStringLiteral("C"), MessageRole::Reaction, Outcome::fails(QStringLiteral("busy")).held());
        const Message message = s.post(QStringLiteral("hi"));
        auto task = s.start(message);
        // All three turns are pending together, so the engine starts them without waiting for
        // earlier ones to finish.
        QCOMPARE(s.f.runner->heldTurns(), 3); // every turn started at once
        s.f.runner->release(QStringLiteral("B"));
        // B's answer is stored and reported before the task ends, while A and C are still pending.
        QCOMPARE(s.changes, 1);
        QCOMPARE(s.f.db().reactions().fetchReactions(message.id).size(), 1);
        // C's failure adds no reaction, no change and no intent, so only A and B end up with
        // intents.
        s.f.runner->release(QStringLiteral("C"));
        s.f.runner->release(QStringLiteral("A"));
        const QHash<QString, AutonomousIntent> intents = runTask(std::move(task));
        QCOMPARE(s.changes, 2);
        QCOMPARE(intents.size(), 2);
        QVERIFY(intents.value(QStringLiteral("A")).wantToSpeak);
        QStringList emojis;
        for (const Reaction &r : s.f.db().reactions().fetchReactions(message.id))
            emojis.append(r.emoji);
        // The stored order follows completion: B's thumbs up comes before A's fire, not in the
        // order the members were added.
        QCOMPARE(emojis, (QStringList {QStringLiteral("👍"), QStringLiteral("🔥")}));
    }

    void intentWithoutEmojiIsKeptButNothingStored()
    {
        Scene s;
        s.f.addMember(QStringLiteral("A"), QStringLiteral("Alice"), {.role = RoleTrait::leader});
        s.f.runner->script(QStringLiteral("A"), MessageRole::Reaction,
            Outcome::reply(
                QStringLiteral("{\"reaction\":null,\"want_to_speak\":true,\"speak_urgency\":\"medium\"}")));
        const Message message = s.post(QStringLiteral("hi"));
        // A null reaction with want_to_speak still yields an intent carrying the medium urgency,
        // while nothing is stored and the change callback never runs.
        const QHash<QString, AutonomousIntent> intents = s.react(message);
        QCOMPARE(intents.value(QStringLiteral("A")).speakUrgency, SpeakUrgency::medium);
        QVERIFY(s.f.db().reactions().fetchReactions(message.id).isEmpty());
        QCOMPARE(s.changes, 0);
    }

    void aSecondReactionReplacesTheEmoji()
    {
        Scene s;
        s.f.addMember(QStringLiteral("A"), QStringLiteral("Alice"), {.role = RoleTrait::leader});
        // The two scripted replies for A are used in order, one per reaction run.
        s.f.runner->script(QStringLiteral("A"), MessageRole::Reaction, reacts(QStringLiteral("👍")));
        s.f.runner->script(QStringLiteral("A"), MessageRole::Reaction, reacts(QStringLiteral("🚀")));
        const Message message = s.post(QStringLiteral("hi"));
        s.react(message);
        s.react(message);
        const QList<Reaction> reactions = s.f.db().reactions().fetchReactions(message.id);
        // The second run on the same message leaves a single reaction from A, holding the newer
        // emoji.
        QCOMPARE(reactions.size(), 1);
        QCOMPARE(reactions.first().emoji, QStringLiteral("🚀"));
    }

    void recentConversationLeavesOutHiddenTurns()
    {
        Scene s;
        s.f.addMember(QStringLiteral("A"), QStringLiteral("Alice"), {.role = RoleTrait::leader});
        // Bob is muted, so only Alice is asked and calls().first() is her turn.
        s.f.addMember(QStringLiteral("B"), QStringLiteral("Bob"), {.muted = true});
        for (int i = 1; i <= 6; ++i)
            s.post(QStringLiteral("old %1").arg(i));
        // A Reaction and a FacilitatorInternal message sit between the user posts and the trigger;
        // the expected section lists neither.
        s.f.storage.addMessage(QStringLiteral("R1"), EngineFixture::kSession, MessageRole::Reaction,
            QStringLiteral("{}"), QStringLiteral("2026-01-01T10:00:30Z"), QStringLiteral("A"));
        s.f.storage.addMessage(QStringLiteral("R2"), EngineFixture::kSession,
            MessageRole::FacilitatorInternal, QStringLiteral("{}"), QStringLiteral("2026-01-01T10:00:31Z"),
            QStringLiteral("A"));
        const Message message
            = s.f.storage.addMessage(QStringLiteral("N"), EngineFixture::kSession, MessageRole::Agent,
                QStringLiteral("newest"), QStringLiteral("2026-01-01T10:00:40Z"), QStringLiteral("B"));
        s.react(message);
        // old 1 and old 2 are absent from the expected section, which ends with the trigger shown
        // under Bob's name even though Bob is muted.
        QVERIFY(s.f.runner->calls().first().prompt.contains(QStringLiteral(
            "## 最近の会話\n[User] old 3\n[User] old 4\n[User] old 5\n[User] old 6\n[Bob] newest\n\n")));
    }

    void nothingRunsWhenSwitchedOffOrSkipped()
    {
        Scene s;
        s.f.addMember(QStringLiteral("A"), QStringLiteral("Alice"), {.role = RoleTrait::leader});
        Message skipped = s.post(QStringLiteral("notice"));
        // The flag is set only on the local copy passed to the engine, not in storage.
        skipped.metadata.skipReactions = true;
        QVERIFY(s.react(skipped).isEmpty());
        // With the setting false, even an ordinary message yields no intents, and the last check
        // shows that no turn ran in either case.
        s.f.setSetting(QStringLiteral("reactions.enabled"), QStringLiteral("false"));
        QVERIFY(s.react(s.post(QStringLiteral("hi"))).isEmpty());
        QVERIFY(s.f.runner->calls().isEmpty());
    }

    void shutDownDuringAHeldTurnStoresNothing()
    {
        Scene s;
        s.f.addMember(QStringLiteral("A"), QStringLiteral("Alice"), {.role = RoleTrait::leader});
        s.f.runner->script(QStringLiteral("A"), MessageRole::Reaction, reacts(QStringLiteral("👍")).held());
        const Message message = s.post(QStringLiteral("hi"));
        auto task = s.start(message);
        // Shutting down while A's turn is held means its later reply is expected to be dropped: no
        // intents, no stored reaction and no change callback.
        s.f.orchestrator->shutDown();
        s.f.runner->releaseAll();
        QVERIFY(runTask(std::move(task)).isEmpty());
        QVERIFY(s.f.db().reactions().fetchReactions(message.id).isEmpty());
        QCOMPARE(s.changes, 0);
    }
};

QTEST_GUILESS_MAIN(TestReactionEngine)
#include "tst_ReactionEngine.moc"
