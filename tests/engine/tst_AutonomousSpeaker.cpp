/*
 * Tests AutonomousSpeaker::processIntents, which turns agents' wishes to speak after a trigger
 * message into autonomous turns run by the fixture's fake runner. Scene builds a session with a
 * muted facilitator F and members Alice, Bob and Carol, and stores trigger T written by Carol. Its
 * speak() runs one call and returns who spoke during it. Tests queue random draws with pushUnit in
 * the order they are consumed, advance the fixture clock to move through cooldowns, and change
 * settings for the gate, depth and speaker limits.
 */
#include "engine/AutonomousSpeaker.h"
#include "support/EngineFixture.h"
#include "support/RunTask.h"

#include <QTest>

using namespace std::chrono_literals;
using Outcome = FakeAgentTurnRunner::Outcome;

namespace {

AutonomousIntent wish(SpeakUrgency urgency, bool wantToSpeak = true)
{
    AutonomousIntent intent;
    intent.wantToSpeak = wantToSpeak;
    intent.speakUrgency = urgency;
    intent.speakReason = QStringLiteral("reason");
    return intent;
}

// Facilitator F, then Alice, Bob and Carol without roles. Reactions are off unless a test
// turns them on, so that a level ends after its turns.
struct Scene
{
    EngineFixture f;
    // Taken from the fixture's orchestrator, so the speaker works with the same runner, random
    // source, clock and sleeper the tests inspect.
    std::shared_ptr<AutonomousSpeaker> speaker = f.orchestrator->autonomousSpeaker();
    Message trigger;
    QStringList heard;

    Scene()
    {
        f.addMember(QStringLiteral("F"), QStringLiteral("Mod"), {.facilitator = true, .muted = true});
        f.addMember(QStringLiteral("A"), QStringLiteral("Alice"));
        f.addMember(QStringLiteral("B"), QStringLiteral("Bob"));
        f.addMember(QStringLiteral("C"), QStringLiteral("Carol"));
        f.setSetting(QStringLiteral("reactions.enabled"), QStringLiteral("false"));
        // The trigger is Carol's message T; autonomous turns and the gate approval are expected to
        // carry T as their trigger id.
        trigger = f.storage.addMessage(QStringLiteral("T"), EngineFixture::kSession, MessageRole::Agent,
            QStringLiteral("trigger text"), QStringLiteral("2026-01-01T10:00:00Z"), QStringLiteral("C"));
    }

    // F was added first, so it heads the roster.
    std::optional<Agent> facilitator() { return f.roster().first(); }

    // Runs one level (or more) and returns who spoke, in order, in this call.
    QStringList speak(const QHash<QString, AutonomousIntent> &intents, bool withFacilitator = true)
    {
        // The runner keeps calls across speak() calls, so the count taken here lets mid(before)
        // return only this call's speakers.
        const qsizetype before = f.runner->calls(MessageRole::Autonomous).size();
        runTask(speaker->processIntents(
            EngineFixture::kSession, trigger, intents, withFacilitator ? facilitator() : std::nullopt,
            [this](const Message &m) { heard.append(m.content); }, 0));
        return f.runner->callers(MessageRole::Autonomous).mid(before);
    }
};

} // namespace

class TestAutonomousSpeaker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theMostUrgentSpeakFirst()
    {
        Scene s;
        s.f.db().sessions().updateStyle(EngineFixture::kSession, ConversationStyle::Converging);
        // Only two draws are queued. The expected result is Bob (high) then Carol (medium), and
        // Alice's low wish does not speak.
        s.f.random->pushUnit(0.0);
        s.f.random->pushUnit(0.0);
        const QStringList spoke = s.speak(
            {{QStringLiteral("A"), wish(SpeakUrgency::low)}, {QStringLiteral("B"), wish(SpeakUrgency::high)},
                {QStringLiteral("C"), wish(SpeakUrgency::medium)}});
        QCOMPARE(spoke, (QStringList {QStringLiteral("B"), QStringLiteral("C")}));
        const FakeAgentTurnRunner::Call call = s.f.runner->calls().first();
        QCOMPARE(call.triggerMessageId, std::optional<QString>(QStringLiteral("T")));
        // Autonomous turns pass no speaker name and no mutex timeout, unlike the facilitator
        // approval, which uses 15000 ms.
        QCOMPARE(call.speakerName, std::nullopt);
        QCOMPARE(call.mutexTimeout, std::nullopt);
        // In the Converging style, the prompt carries that style's instruction text.
        QVERIFY(call.prompt.contains(QStringLiteral("議論を収束させる簡潔な発言にしてください。")));
        // The fake runner numbers replies across the session, so Bob's is 1 and Carol's is 2.
        QCOMPARE(s.heard, (QStringList {QStringLiteral("Bob reply 1"), QStringLiteral("Carol reply 2")}));
        QVERIFY(s.f.sleeper->requested().isEmpty()); // no pause between unprompted turns
    }

    void nobodyIsACandidate_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("wantToSpeak");
        QTest::newRow("switched off") << "autonomous.enabled"
                                      << "false" << true;
        QTest::newRow("depth limit 0") << "autonomous.maxRecursionDepth"
                                       << "0" << true;
        QTest::newRow("no speakers per round") << "autonomous.maxSpeakersPerRound"
                                               << "0" << true;
        // A negative limit selects nobody rather than being taken as unlimited.
        QTest::newRow("negative speakers per round select nobody") << "autonomous.maxSpeakersPerRound"
                                                                   << "-1" << true;
        QTest::newRow("no wish") << "autonomous.enabled"
                                 << "true" << false;
    }
    void nobodyIsACandidate()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, wantToSpeak);
        Scene s;
        s.f.setSetting(key, value);
        // In every row Bob is muted, Carol is on vacation and "gone" is not in the roster, so
        // Alice is the only possible candidate until the row's setting rules her out too.
        s.f.db().sessions().setMuted(EngineFixture::kSession, QStringLiteral("B"), true);
        s.f.db().agents().setVacation(QStringLiteral("C"), true);
        QVERIFY(s.speak({{QStringLiteral("A"), wish(SpeakUrgency::high, wantToSpeak)},
                            {QStringLiteral("B"), wish(SpeakUrgency::high)},
                            {QStringLiteral("C"), wish(SpeakUrgency::high)},
                            {QStringLiteral("gone"), wish(SpeakUrgency::high)}})
                    .isEmpty());
        // Not even the facilitator is called when there are no candidates.
        QVERIFY(s.f.runner->calls().isEmpty());
    }

    void cooldownOnTheMonotonicClock()
    {
        Scene s;
        QCOMPARE(
            s.speak({{QStringLiteral("A"), wish(SpeakUrgency::high)}}), QStringList {QStringLiteral("A")});
        // 4999 ms after Alice's turn she is still cooling down, so only Bob speaks.
        s.f.clock->advance(4999);
        s.f.random->pushUnit(0.0);
        s.f.random->pushUnit(0.0);
        QCOMPARE(s.speak({{QStringLiteral("A"), wish(SpeakUrgency::high)},
                     {QStringLiteral("B"), wish(SpeakUrgency::medium)}}),
            QStringList {QStringLiteral("B")});
        // At 5000 ms Alice is eligible again, while Bob, who spoke 1 ms ago, is now cooling down.
        s.f.clock->advance(1);
        s.f.random->pushUnit(0.0);
        s.f.random->pushUnit(0.0);
        QCOMPARE(s.speak({{QStringLiteral("A"), wish(SpeakUrgency::high)},
                     {QStringLiteral("B"), wish(SpeakUrgency::medium)}}),
            QStringList {QStringLiteral("A")});
    }

    void aFailedTurnStartsNoCooldown()
    {
        Scene s;
        // Alice's first turn fails and her second replies "ok".
        s.f.runner->script(QStringLiteral("A"), MessageRole::Autonomous, Outcome::fails(QStringLiteral("x")));
        s.f.runner->script(
            QStringLiteral("A"), MessageRole::Autonomous, Outcome::reply(QStringLiteral("ok")));
        s.speak({{QStringLiteral("A"), wish(SpeakUrgency::high)}});
        s.f.random->pushUnit(0.0);
        s.f.random->pushUnit(0.0);
        // The failed turn left Alice without a cooldown, so she and Bob both speak with no clock
        // advance.
        QCOMPARE(s.speak({{QStringLiteral("A"), wish(SpeakUrgency::high)},
                     {QStringLiteral("B"), wish(SpeakUrgency::high)}}),
            (QStringList {QStringLiteral("A"), QStringLiteral("B")}));
    }

    void theMostUrgentIsApprovedWhenAllFail()
    {
        Scene s;
        s.f.db().db().execute(
            QStringLiteral("UPDATE agents SET traits = '{\"role\":\"observer\"}' WHERE id = 'A'"));
        // An observer's medium wish fails however the draw falls; Bob's draw fails.
        s.f.random->pushUnit(0.0);
        // Bob's 0.99 draw fails. Alice is an observer, and her medium wish fails regardless of
        // draw. With every draw failed, Alice's wish is still approved.
        s.f.random->pushUnit(0.99);
        QCOMPARE(s.speak({{QStringLiteral("A"), wish(SpeakUrgency::medium)},
                     {QStringLiteral("B"), wish(SpeakUrgency::medium)}}),
            QStringList {QStringLiteral("A")});
        // Alice spoke without a clock advance and is now cooling down, so Bob's passing draw makes
        // him the only speaker.
        s.f.random->pushUnit(0.0);
        s.f.random->pushUnit(0.0);
        QCOMPARE(s.speak({{QStringLiteral("A"), wish(SpeakUrgency::medium)},
                     {QStringLiteral("B"), wish(SpeakUrgency::medium)}}),
            QStringList {QStringLiteral("B")});
    }

    void theFacilitatorGate()
    {
        Scene s;
        s.f.setSetting(QStringLiteral("facilitator.gateAutonomous"), QStringLiteral("true"));
        s.f.runner->script(
            QStringLiteral("F"), MessageRole::FacilitatorInternal, Outcome::reply(QStringLiteral("[]")));
        s.f.runner->script(QStringLiteral("F"), MessageRole::FacilitatorInternal,
            Outcome::reply(QStringLiteral("```json\n[\"BOB\"]\n```")));
        const QHash<QString, AutonomousIntent> both {
            {QStringLiteral("A"), wish(SpeakUrgency::high)}, {QStringLiteral("B"), wish(SpeakUrgency::high)}};
        s.f.random->pushUnit(0.0);
        s.f.random->pushUnit(0.0);
        QVERIFY(s.speak(both).isEmpty());
        const FakeAgentTurnRunner::Call approval = s.f.runner->calls().first();
        // Approval goes to the facilitator even though F is muted.
        QCOMPARE(approval.agent.id, QStringLiteral("F")); // muted, asked all the same
        QCOMPARE(approval.triggerMessageId, std::optional<QString>(QStringLiteral("T")));
        QCOMPARE(approval.mutexTimeout, std::optional<std::chrono::milliseconds>(15000ms));
        s.f.clock->advance(10000);
        s.f.random->pushUnit(0.0);
        s.f.random->pushUnit(0.0);
        QCOMPARE(s.speak(both), QStringList {QStringLiteral("B")});
        // Without a facilitator nobody is asked.
        s.f.clock->advance(10000);
        const qsizetype asked = s.f.runner->calls(MessageRole::FacilitatorInternal).size();
        s.f.random->pushUnit(0.0);
        s.f.random->pushUnit(0.0);
        QCOMPARE(s.speak(both, false).size(), 2);
        // With no facilitator passed, both speak and no further approval call is made.
        QCOMPARE(s.f.runner->calls(MessageRole::FacilitatorInternal).size(), asked);
    }

    // A failed approval approves everyone; one the user stopped approves nobody.
    void aStoppedApprovalApprovesNobody()
    {
        Scene s;
        s.f.setSetting(QStringLiteral("facilitator.gateAutonomous"), QStringLiteral("true"));
        // A stopped approval differs from a failed one: no autonomous turn runs at all.
        s.f.runner->script(QStringLiteral("F"), MessageRole::FacilitatorInternal, Outcome::stopped());
        s.f.random->pushUnit(0.0);
        s.f.random->pushUnit(0.0);
        QVERIFY(s.speak({{QStringLiteral("A"), wish(SpeakUrgency::high)}, {QStringLiteral("B"), wish(SpeakUrgency::high)}})
                    .isEmpty());
        QVERIFY(s.f.runner->calls(MessageRole::Autonomous).isEmpty());
    }

    void deeperLevelsFollowReactionsUpToTheLimit_data()
    {
        QTest::addColumn<QString>("maxDepth");
        QTest::addColumn<QStringList>("speakers");
        // An empty maxDepth leaves the setting at its default, which allows only the first level.
        QTest::newRow("default 1") << QString() << QStringList {QStringLiteral("A")};
        QTest::newRow("2") << QStringLiteral("2") << QStringList {QStringLiteral("A"), QStringLiteral("C")};
    }
    void deeperLevelsFollowReactionsUpToTheLimit()
    {
        QFETCH(QString, maxDepth);
        QFETCH(QStringList, speakers);
        Scene s;
        if (!maxDepth.isEmpty())
            s.f.setSetting(QStringLiteral("autonomous.maxRecursionDepth"), maxDepth);
        s.f.setSetting(QStringLiteral("reactions.enabled"), QStringLiteral("true"));
        s.f.db().db().execute(
            QStringLiteral("UPDATE agents SET traits = '{\"role\":\"leader\"}' WHERE id = 'C'"));
        // Alice's one turn yields two messages, which arrive in heard in order.
        s.f.runner->script(QStringLiteral("A"), MessageRole::Autonomous,
            Outcome::replies({QStringLiteral("first part"), QStringLiteral("second part")}));
        s.f.runner->script(QStringLiteral("C"), MessageRole::Reaction,
            Outcome::reply(QStringLiteral("{\"want_to_speak\":true,\"speak_urgency\":\"high\"}")));
        // Draws in order: Alice may speak; Bob does not react; Carol (a leader) reacts without a
        // draw and may speak; nobody reacts to Carol.
        for (const double draw : {0.0, 0.99, 0.0, 0.99, 0.99})
            s.f.random->pushUnit(draw);
        QCOMPARE(s.speak({{QStringLiteral("A"), wish(SpeakUrgency::high)}}), speakers);
        QCOMPARE(
            s.heard.mid(0, 2), (QStringList {QStringLiteral("first part"), QStringLiteral("second part")}));
        // Only the later message of the turn is offered for reactions.
        const FakeAgentTurnRunner::Call reaction = s.f.runner->calls(MessageRole::Reaction).first();
        // The reaction prompt shows only the second part under its new-message header.
        QVERIFY(reaction.prompt.contains(QStringLiteral("## 新しいメッセージ\nsecond part\n")));
        if (speakers.size() == 2) {
            // Carol's turn is triggered by Alice's second stored autonomous message.
            QCOMPARE(s.f.runner->calls(MessageRole::Autonomous).last().triggerMessageId,
                std::optional<QString>(s.f.stored(MessageRole::Autonomous).at(1).id));
        }
    }
};

QTEST_GUILESS_MAIN(TestAutonomousSpeaker)
#include "tst_AutonomousSpeaker.moc"
