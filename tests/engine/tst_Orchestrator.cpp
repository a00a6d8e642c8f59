/*
 * Drives the orchestrator through whole user turns and checks who is asked, with which prompt,
 * speaker, trigger and attachments, what gets stored and which callbacks fire. Scene wraps an
 * EngineFixture that holds a facilitator F ("Mod") and the members Alice, Bob and Carol, switches
 * reactions off, and records callbacks. send() runs processUserMessage to completion and then
 * waits until background work is idle. Tests script the turn runner's outcome per member and role,
 * queue random draws, and hold a turn so that a session deletion, a stop or a shutdown can land in
 * the middle of a turn before the held turn is released.
 */
#include "engine/EngineGuard.h"
#include "support/EngineFixture.h"
#include "support/RunTask.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Outcome = FakeAgentTurnRunner::Outcome;

namespace {

// A facilitator routing answer that assigns only Bob. Several tests reuse it, either as the
// facilitator's reply or as the on-device model's answer.
const QString kAssignBob = QStringLiteral("{\"action\":\"assign\",\"assignees\":[\"Bob\"],\"reason\":\"r\"}");

// F is the facilitator (unless told otherwise); Alice, Bob and Carol answer.
struct Scene
{
    EngineFixture f;
    CallbackRecorder recorder;

    // withOnDeviceModel is passed on to the fixture. Only scenes built with it give the model
    // anything to see in model.seen.
    explicit Scene(bool withFacilitator = true, bool withOnDeviceModel = false)
        : f(withOnDeviceModel)
    {
        // F is added first, which is why roster().mid(1) in joinCommentsThroughExecuteAgents
        // leaves out exactly the facilitator.
        if (withFacilitator)
            f.addMember(QStringLiteral("F"), QStringLiteral("Mod"), {.facilitator = true});
        f.addMember(QStringLiteral("A"), QStringLiteral("Alice"));
        f.addMember(QStringLiteral("B"), QStringLiteral("Bob"));
        f.addMember(QStringLiteral("C"), QStringLiteral("Carol"));
        // Reactions are exercised on their own; here they would only add draws and turns.
        f.setSetting(QStringLiteral("reactions.enabled"), QStringLiteral("false"));
    }

    QCoro::Task<UserTurnOutcome> start(const QString &text, const QStringList &attachments = {})
    {
        return f.orchestrator->processUserMessage(
            EngineFixture::kSession, text, attachments, recorder.callbacks());
    }
    // QVERIFY returns from the enclosing function when it fails, and that function must return
    // void. Wrapping it in a lambda lets send() still return the outcome.
    UserTurnOutcome send(const QString &text, const QStringList &attachments = {})
    {
        const UserTurnOutcome outcome = runTask(start(text, attachments));
        [&] { QVERIFY(f.waitIdle()); }();
        return outcome;
    }
    // Reactions on, and Carol, a leader, reacts to everything and asks to speak.
    void carolVolunteers()
    {
        f.setSetting(QStringLiteral("reactions.enabled"), QStringLiteral("true"));
        // The leader trait is written straight into the agents table, and the scripted reaction
        // reply asks to speak with high urgency.
        f.db().db().execute(QStringLiteral("UPDATE agents SET traits = '{\"role\":\"leader\"}' WHERE id = 'C'"));
        f.runner->script(QStringLiteral("C"), MessageRole::Reaction,
            Outcome::reply(
                QStringLiteral("{\"reaction\":\"👍\",\"want_to_speak\":true,\"speak_urgency\":\"high\","
                               "\"speak_reason\":\"add\"}")));
    }
    // Only the 1000 ms sleeps are counted, because they are the pauses between facilitator
    // attempts. Other sleeps the engine requests are filtered out. For example, three attempts
    // that each return no message give two such pauses.
    QList<std::chrono::milliseconds> routingPauses() const
    {
        QList<std::chrono::milliseconds> pauses;
        for (const auto pause : f.sleeper->requested()) {
            if (pause == 1000ms)
                pauses.append(pause);
        }
        return pauses;
    }
};

} // namespace

class TestOrchestrator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mentionsAssignWithoutAskingTheFacilitator()
    {
        // Mentions skip the facilitator entirely, even when @Mod is mentioned. The answers follow
        // roster order, Alice before Carol, not the order of the mentions.
        Scene s;
        s.send(QStringLiteral("@Carol and @Alice, look @Mod"), {QStringLiteral("/tmp/a.png")});
        QVERIFY(s.f.runner->calls(MessageRole::FacilitatorInternal).isEmpty());
        QCOMPARE(s.f.runner->callers(MessageRole::Agent),
            (QStringList {QStringLiteral("A"), QStringLiteral("C")}));
        const Message user = s.f.stored(MessageRole::User).first();
        // The first callback echoes the stored user message, and the first recorded message
        // carries the same id as the stored row.
        QCOMPARE(s.recorder.events().first(), QStringLiteral("message:") + user.content);
        QCOMPARE(s.recorder.record().messages.first().id, user.id);
        // Every answering turn gets the user's text as its prompt, "User" as its speaker, the user
        // message as its trigger, and the attachment list unchanged.
        for (const FakeAgentTurnRunner::Call &call : s.f.runner->calls()) {
            QCOMPARE(call.prompt, user.content);
            QCOMPARE(call.speakerName, std::optional<QString>(QStringLiteral("User")));
            QCOMPARE(call.triggerMessageId, std::optional<QString>(user.id));
            QCOMPARE(call.attachments, QStringList {QStringLiteral("/tmp/a.png")});
        }
        QVERIFY(s.recorder.record().thinking.isEmpty());
    }

    void mentioningOnlyAMutedMemberRoutesAsUsual()
    {
        // When the only mentioned member is muted, the turn is routed as if nothing were
        // mentioned, so the unmuted Alice and Carol answer.
        Scene s(false);
        s.f.db().sessions().setMuted(EngineFixture::kSession, QStringLiteral("B"), true);
        s.send(QStringLiteral("@Bob?"));
        QCOMPARE(s.f.runner->callers(MessageRole::Agent),
            (QStringList {QStringLiteral("A"), QStringLiteral("C")}));
    }

    void facilitatorInstructionsReachTheAssignees()
    {
        Scene s;
        s.f.db().sessions().setMuted(EngineFixture::kSession, QStringLiteral("C"), true);
        // The routing answer is wrapped in a json code fence and names "bob" in lower case, yet
        // Bob is chosen. The instructions keep their surrounding spaces.
        s.f.runner->script(QStringLiteral("F"), MessageRole::FacilitatorInternal,
            Outcome::reply(
                QStringLiteral("```json\n{\"action\":\"assign\",\"assignees\":[\"bob\"],\"reason\":\"r\","
                               "\"messageToAssignees\":\" Check the tests \"}\n```")));
        s.send(QStringLiteral("Who can help?"));

        const FakeAgentTurnRunner::Call routing = s.f.runner->calls().first();
        QCOMPARE(routing.role, MessageRole::FacilitatorInternal);
        // The routing call carries no speaker, trigger or mutex timeout.
        QCOMPARE(routing.speakerName, std::nullopt);
        QCOMPARE(routing.triggerMessageId, std::nullopt);
        QCOMPARE(routing.mutexTimeout, std::nullopt);
        // The facilitator and muted members are not listed.
        QVERIFY(routing.prompt.contains(
            QStringLiteral("## Team Members\n- Alice: persona (traits: (not set))\n- Bob: ")));
        QVERIFY(!routing.prompt.contains(QStringLiteral("- Mod:")));
        QVERIFY(!routing.prompt.contains(QStringLiteral("- Carol:")));
        QVERIFY(routing.prompt.endsWith(QStringLiteral("## User Message\nWho can help?")));

        QCOMPARE(s.f.runner->callers(MessageRole::Agent), QStringList {QStringLiteral("B")});
        const FakeAgentTurnRunner::Call answer = s.f.runner->calls(MessageRole::Agent).first();
        QCOMPARE(answer.prompt, QStringLiteral(" Check the tests "));
        QCOMPARE(answer.speakerName, std::optional<QString>(QStringLiteral("Mod")));
        // The instructions are stored once as a system note that is marked to skip reactions. In
        // the callbacks the note comes between the user's message and Bob's reply.
        const QList<Message> notes = s.f.stored(MessageRole::System);
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.first().content, QStringLiteral(" Check the tests "));
        QCOMPARE(notes.first().metadata.skipReactions, std::optional<bool>(true));
        QCOMPARE(s.recorder.events(QStringLiteral("message:")).mid(0, 3),
            (QStringList {QStringLiteral("message:Who can help?"),
                QStringLiteral("message: Check the tests "), QStringLiteral("message:Bob reply 1")}));
    }

    void instructionsForSelfOrBlankShowNoMessage_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<QString>("speakerName");
        QTest::addColumn<QString>("prompt");
        // Both rows store no system note. With "self", the facilitator answers its own
        // instructions as Mod. With instructions that are only whitespace, Bob gets the user's own
        // text with the session's user name as the speaker.
        QTest::newRow("self with instructions")
            << QStringLiteral("{\"action\":\"self\",\"reason\":\"\",\"messageToAssignees\":\"Sum up\"}")
            << "F"
            << "Mod"
            << "Sum up";
        QTest::newRow("blank instructions") << QStringLiteral(
            "{\"action\":\"assign\",\"assignees\":[\"Bob\"],\"reason\":\"\",\"messageToAssignees\":\" \\n\"}")
                                            << "B"
                                            << "Yuki"
                                            << "hello";
    }
    void instructionsForSelfOrBlankShowNoMessage()
    {
        QFETCH(QString, answer);
        QFETCH(QString, speaker);
        QFETCH(QString, speakerName);
        QFETCH(QString, prompt);
        Scene s;
        // Sets the session user name so the blank-instructions row can show that the speaker name
        // comes from the session.
        s.f.db().db().execute(QStringLiteral("UPDATE sessions SET user_name = 'Yuki'"));
        s.f.runner->script(QStringLiteral("F"), MessageRole::FacilitatorInternal, Outcome::reply(answer));
        s.send(QStringLiteral("hello"));
        QCOMPARE(s.f.runner->callers(MessageRole::Agent), QStringList {speaker});
        const FakeAgentTurnRunner::Call call = s.f.runner->calls(MessageRole::Agent).first();
        QCOMPARE(call.prompt, prompt);
        QCOMPARE(call.speakerName, std::optional<QString>(speakerName));
        QVERIFY(s.f.stored(MessageRole::System).isEmpty());
    }

    void facilitatorAttempts_data()
    {
        QTest::addColumn<QString>("maxRetries"); // empty: the default
        QTest::addColumn<int>("kind"); // 0 nothing, 1 blank, 2 throws, 3 stopped
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("pauses");
        QTest::addColumn<QStringList>("speakers");
        const QStringList everyone {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        // A turn with no message and a blank reply both lead to three attempts with two pauses
        // between them. A thrown error retries without pausing. Zero or negative maxRetries allows
        // a single attempt. After every failure except a stop, everyone discusses.
        QTest::newRow("no message, default retries") << QString() << 0 << 3 << 2 << everyone;
        QTest::newRow("blank answers, last one parsed") << QString() << 1 << 3 << 2 << everyone;
        QTest::newRow("throws: retries at once") << QString() << 2 << 3 << 0 << everyone;
        QTest::newRow("zero retries") << QStringLiteral("0") << 2 << 1 << 0 << everyone;
        QTest::newRow("negative retries count as zero") << QStringLiteral("-4") << 0 << 1 << 0 << everyone;
        // The user stopped the routing run: no second attempt and no discussion of everyone.
        QTest::newRow("stopped: nobody answers") << QString() << 3 << 1 << 0 << QStringList();
    }
    void facilitatorAttempts()
    {
        QFETCH(QString, maxRetries);
        QFETCH(int, kind);
        QFETCH(int, attempts);
        QFETCH(int, pauses);
        QFETCH(QStringList, speakers);
        Scene s;
        if (!maxRetries.isEmpty())
            s.f.setSetting(QStringLiteral("facilitator.maxRetries"), maxRetries);
        const Outcome outcome = kind == 0 ? Outcome::nothing()
            : kind == 1                   ? Outcome::reply(QStringLiteral("  \n"))
            : kind == 2                   ? Outcome::fails(QStringLiteral("offline"))
                                          : Outcome::stopped();
        s.f.runner->script(QStringLiteral("F"), MessageRole::FacilitatorInternal, outcome);
        s.send(QStringLiteral("hello"));
        QCOMPARE(s.f.runner->calls(MessageRole::FacilitatorInternal).size(), attempts);
        QCOMPARE(s.routingPauses().size(), pauses);
        QCOMPARE(s.f.runner->callers(MessageRole::Agent), speakers);
        // This scene has no on-device model, so nothing is handed to it even after routing fails.
        QVERIFY(s.f.model.seen.isEmpty());
    }

    // The facilitator's three attempts fail with different errors; what follows decides whether
    // the user would see anything.
    void aFailedRoutingFollowedBySilenceSaysWhy_data()
    {
        QTest::addColumn<QString>("others"); // what Alice, Bob and Carol do
        QTest::addColumn<bool>("routingAnswers");
        QTest::addColumn<QString>("failure");
        // The last routing error is reported only when no member produced anything, that is, all
        // are muted or every turn ended empty. Replies, shown member errors, or a routing that
        // succeeded leave the failure unset.
        QTest::newRow("nobody may answer") << "muted" << false << "offline 3";
        QTest::newRow("every turn ends without a reply") << "nothing" << false << "offline 3";
        QTest::newRow("the others answer") << "reply" << false << QString();
        QTest::newRow("their errors are shown") << "fail" << false << QString();
        QTest::newRow("routing answered, nobody replies") << "nothing" << true << QString();
    }
    void aFailedRoutingFollowedBySilenceSaysWhy()
    {
        QFETCH(QString, others);
        QFETCH(bool, routingAnswers);
        QFETCH(QString, failure);
        Scene s;
        if (routingAnswers) {
            s.f.runner->script(
                QStringLiteral("F"), MessageRole::FacilitatorInternal, Outcome::reply(kAssignBob));
        } else {
            // The three scripted failures are used up in order, one per attempt, so the error
            // reported is the third.
            for (const QString &error :
                {QStringLiteral("offline 1"), QStringLiteral("offline 2"), QStringLiteral("offline 3")})
                s.f.runner->script(
                    QStringLiteral("F"), MessageRole::FacilitatorInternal, Outcome::fails(error));
        }
        for (const QString &id : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
            if (others == QLatin1String("muted"))
                s.f.db().sessions().setMuted(EngineFixture::kSession, id, true);
            else if (others == QLatin1String("nothing"))
                s.f.runner->script(id, MessageRole::Agent, Outcome::nothing());
            else if (others == QLatin1String("fail"))
                s.f.runner->script(id, MessageRole::Agent, Outcome::fails(QStringLiteral("down")));
        }
        const UserTurnOutcome outcome = s.send(QStringLiteral("hello"));
        // The user's message itself was stored in every row.
        QCOMPARE(outcome.notStored, std::nullopt);
        QCOMPARE(outcome.routingFailure, failure.isEmpty() ? std::nullopt : std::optional<QString>(failure));
    }

    void aUserMessageThatCannotBeStoredSaysWhy()
    {
        Scene s;
        s.f.storage.fillTheDisk();
        // With the disk full, a 100000-character message needs new pages, so the insert fails. The
        // outcome then reports a reason that mentions "full", and neither callbacks nor turns
        // follow.
        const UserTurnOutcome outcome = s.send(QString(100000, QLatin1Char('x'))); // needs new pages
        QVERIFY2(outcome.notStored && outcome.notStored->contains(QLatin1String("full")),
            qPrintable(outcome.notStored.value_or(QStringLiteral("(none)"))));
        QVERIFY(s.recorder.events().isEmpty());
        QVERIFY(s.f.runner->calls().isEmpty());
    }

    void aFailingFacilitatorFallsBackToTheOnDeviceModel()
    {
        Scene s(true, true);
        // With pacing off, the on-device model is consulted only for routing, which makes
        // model.seen hold exactly one entry.
        s.f.setSetting(QStringLiteral("pacing.enabled"), QStringLiteral("false"));
        s.f.runner->script(
            QStringLiteral("F"), MessageRole::FacilitatorInternal, Outcome::fails(QStringLiteral("x")));
        s.f.model.answer = kAssignBob;
        s.send(QStringLiteral("hello"));
        QCOMPARE(s.f.runner->calls(MessageRole::FacilitatorInternal).size(), 3);
        QCOMPARE(s.f.model.seen.size(), 1);
        // The on-device route lists the facilitator too, and asks without instructions.
        QCOMPARE(s.f.model.seen.first().first, std::nullopt);
        QVERIFY(s.f.model.seen.first().second.first().contains(QStringLiteral("- Mod: persona")));
        QCOMPARE(s.f.runner->callers(MessageRole::Agent), QStringList {QStringLiteral("B")});
    }

    void withoutFacilitatorTheOnDeviceModelRoutes()
    {
        Scene s(false, true);
        // Without a facilitator, the model's assignment and instructions are used directly: Carol
        // gets "Be brief" with "Facilitator" as the speaker, and no note is stored.
        s.f.model.answer = QStringLiteral("{\"action\":\"assign\",\"assignees\":[\"Carol\"],\"reason\":\"\","
                                          "\"messageToAssignees\":\"Be brief\"}");
        s.send(QStringLiteral("hello"));
        QCOMPARE(s.f.runner->callers(MessageRole::Agent), QStringList {QStringLiteral("C")});
        const FakeAgentTurnRunner::Call call = s.f.runner->calls().first();
        QCOMPARE(call.prompt, QStringLiteral("Be brief"));
        QCOMPARE(call.speakerName, std::optional<QString>(QStringLiteral("Facilitator")));
        QVERIFY(s.f.stored(MessageRole::System).isEmpty()); // no facilitator's message on this route
    }

    void onDeviceModelFailureMeansDiscuss()
    {
        Scene s(false, true);
        // When the model fails, routing falls back to a discussion among all three members.
        s.f.model.fail = true;
        s.send(QStringLiteral("hello"));
        QCOMPARE(s.f.runner->callers(MessageRole::Agent),
            (QStringList {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    }

    void mentionFollowUpsStopAtDepthThree()
    {
        Scene s(false);
        s.f.runner->script(
            QStringLiteral("A"), MessageRole::Agent, Outcome::reply(QStringLiteral("@Bob ping")));
        s.f.runner->script(
            QStringLiteral("B"), MessageRole::Agent, Outcome::reply(QStringLiteral("@Alice pong")));
        s.send(QStringLiteral("@Alice start"));
        // Alice and Bob keep mentioning each other, and the chain stops after Alice, Bob, Alice,
        // Bob. A follow-up turn gets the mentioning reply as its prompt, its author as the
        // speaker, and neither a trigger nor attachments.
        QCOMPARE(s.f.runner->callers(MessageRole::Agent),
            (QStringList {
                QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("B")}));
        const QList<FakeAgentTurnRunner::Call> calls = s.f.runner->calls();
        QCOMPARE(calls.at(1).prompt, QStringLiteral("@Bob ping"));
        QCOMPARE(calls.at(1).speakerName, std::optional<QString>(QStringLiteral("Alice")));
        QCOMPARE(calls.at(1).triggerMessageId, std::nullopt);
        QCOMPARE(calls.at(1).attachments, QStringList());
        QVERIFY(s.recorder.record().thinking.isEmpty());
    }

    void membersWhoAnsweredAreNotAskedAgain()
    {
        Scene s(false);
        s.f.runner->script(
            QStringLiteral("A"), MessageRole::Agent, Outcome::reply(QStringLiteral("@Bob and @Alice")));
        s.f.runner->script(
            QStringLiteral("C"), MessageRole::Agent, Outcome::reply(QStringLiteral("@Bob too")));
        // Alice mentions Bob and herself, and Carol mentions Bob. Bob answers each of the two
        // replies, while Alice is never asked again.
        s.send(QStringLiteral("@Alice @Carol"));
        // Bob answers each mentioning reply; Alice never answers herself or a batch she is in.
        QCOMPARE(s.f.runner->callers(MessageRole::Agent),
            (QStringList {
                QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("B")}));
    }

    void paceSwitchesTheStyleEveryThirdMessage()
    {
        Scene s(true, true);
        // Two routing answers are queued, one per send: the first assigns Bob and the second has
        // the facilitator answer itself. The model's "Deep\n" answer is the pace classification.
        s.f.runner->script(QStringLiteral("F"), MessageRole::FacilitatorInternal, Outcome::reply(kAssignBob));
        s.f.runner->script(QStringLiteral("F"), MessageRole::FacilitatorInternal,
            Outcome::reply(QStringLiteral("{\"action\":\"self\",\"reason\":\"\"}")));
        s.f.model.answer = QStringLiteral("Deep\n");
        s.send(QStringLiteral("first")); // user + Bob: 2 messages, no classification
        QVERIFY(s.f.model.seen.isEmpty());
        // F's own turn produces nothing, so after the second send exactly three user and agent
        // messages exist, and that count triggers classification.
        s.f.runner->script(QStringLiteral("F"), MessageRole::Agent, Outcome::nothing());
        s.send(QStringLiteral("second")); // 3 user and agent messages
        QCOMPARE(s.f.model.seen.size(), 1);
        QVERIFY(s.f.model.seen.first().second.first().contains(
            QStringLiteral("直近メッセージ:\n[user] first\n[agent] Bob reply 1\n[user] second\n\n")));
        // The new style is saved on the session, the runner is asked to ensure the session's notes
        // file, and the last callback is the pace-change message.
        QCOMPARE(s.f.db().sessions().getSession(EngineFixture::kSession)->conversationStyle,
            ConversationStyle::Deep);
        QCOMPARE(s.f.runner->ensuredNotesFiles, QStringList {EngineFixture::kSession});
        QCOMPARE(
            s.recorder.events().last(), QStringLiteral("message:Conversation pace: 普通 → じっくり議論"));
    }

    void withoutOnDeviceModelThePaceNeverChanges()
    {
        Scene s;
        s.f.runner->script(QStringLiteral("F"), MessageRole::FacilitatorInternal,
            Outcome::reply(QStringLiteral("{\"action\":\"self\",\"reason\":\"\"}")));
        s.send(QStringLiteral("one")); // user + facilitator reply
        s.f.runner->script(QStringLiteral("F"), MessageRole::Agent, Outcome::nothing());
        s.send(QStringLiteral("two"));
        QCOMPARE(s.f.db().sessions().getSession(EngineFixture::kSession)->conversationStyle,
            ConversationStyle::Normal);
        QVERIFY(s.f.runner->ensuredNotesFiles.isEmpty());
    }

    void followUpReactionsAndAutonomousTurns()
    {
        Scene s(false);
        s.carolVolunteers();
        // Each pushUnit draw supplies one random value, and 0.9 keeps a non-leader from reacting.
        // Carol, as leader, reacts anyway.
        s.f.random->pushUnit(0.9); // the user's message: Alice draws no reaction
        s.f.random->pushUnit(0.9); // Bob neither
        s.send(QStringLiteral("@Alice hi"));
        // Carol reacts to the user's message and to Alice's reply, then speaks once.
        QCOMPARE(s.f.runner->callers(MessageRole::Autonomous), QStringList {QStringLiteral("C")});
        const Message reply = s.f.stored(MessageRole::Agent).first();
        // Carol's autonomous turn is triggered by Alice's reply, not by the user's message, and
        // her 👍 is stored on that reply.
        QCOMPARE(s.f.runner->calls(MessageRole::Autonomous).first().triggerMessageId,
            std::optional<QString>(reply.id));
        QCOMPARE(s.f.db().reactions().fetchReactions(reply.id).first().emoji, QStringLiteral("👍"));
        QVERIFY(s.recorder.record().reactionsChanged >= 3);
        QCOMPARE(s.recorder.events().last(), QStringLiteral("reactions"));
    }

    void noFollowUpReactionsForASkippedOrEmptyTurn()
    {
        Scene s(false);
        s.f.setSetting(QStringLiteral("reactions.enabled"), QStringLiteral("true"));
        s.f.db().db().execute(
            QStringLiteral("UPDATE agents SET traits = '{\"role\":\"leader\"}' WHERE id = 'C'"));
        // Alice's turn produces nothing, which leaves Carol's reaction to the user's message as
        // the only reaction call.
        s.f.runner->script(QStringLiteral("A"), MessageRole::Agent, Outcome::nothing());
        s.f.random->pushUnit(0.9);
        s.f.random->pushUnit(0.9);
        s.send(QStringLiteral("@Alice hi"));
        // Only the user's message was reacted to.
        QCOMPARE(s.f.runner->calls(MessageRole::Reaction).size(), 1);
    }

    void aMissingSessionReportsNothing()
    {
        Scene s;
        // An unknown session id ends the turn with no callbacks and no runner calls.
        runTask(s.f.orchestrator->processUserMessage(
            QStringLiteral("nope"), QStringLiteral("hi"), {}, s.recorder.callbacks()));
        QVERIFY(s.recorder.events().isEmpty());
        QVERIFY(s.f.runner->calls().isEmpty());
    }

    void deletingTheSessionDuringATurnEndsEverythingQuietly()
    {
        Scene s(false);
        s.f.runner->script(
            QStringLiteral("A"), MessageRole::Agent, Outcome::reply(QStringLiteral("late")).held());
        // The held turn keeps the task suspended inside Alice's turn. Deleting the session before
        // releasing it means the other members never start and nothing stays stored.
        auto task = s.start(QStringLiteral("all of you"));
        QCOMPARE(s.f.runner->heldTurns(), 1);
        s.f.db().sessions().remove(EngineFixture::kSession);
        s.f.runner->release(QStringLiteral("A"));
        runTask(std::move(task));
        QVERIFY(s.f.waitIdle());
        QCOMPARE(s.f.runner->calls().size(), 1);
        QVERIFY(s.recorder.record().thinking.isEmpty());
        QCOMPARE(s.f.db().messages().countMessages(EngineFixture::kSession, MessageRole::allCases()), 0);
    }

    void deletingTheSessionDuringRoutingEndsThePipeline()
    {
        Scene s;
        // The routing reply is held. Deleting the session while it is held stops the pipeline
        // after the user's echo, with no second attempt and no answers.
        s.f.runner->script(
            QStringLiteral("F"), MessageRole::FacilitatorInternal, Outcome::reply(kAssignBob).held());
        auto task = s.start(QStringLiteral("hello"));
        s.f.db().sessions().remove(EngineFixture::kSession);
        s.f.runner->release(QStringLiteral("F"));
        runTask(std::move(task));
        QVERIFY(s.f.waitIdle());
        QCOMPARE(s.f.runner->calls().size(), 1); // no second attempt, no answer
        QCOMPARE(s.recorder.events(), QStringList {QStringLiteral("message:hello")});
    }

    void shutDownWhileATurnIsHeld()
    {
        Scene s(false);
        s.f.runner->script(
            QStringLiteral("A"), MessageRole::Agent, Outcome::reply(QStringLiteral("late")).held());
        auto task = s.start(QStringLiteral("all of you"));
        // The events before shutdown are captured, so the check below proves that shutDown adds
        // none and that the released reply produces no callbacks.
        const QStringList before = s.recorder.events();
        s.f.orchestrator->shutDown();
        s.f.runner->release(QStringLiteral("A"));
        runTask(std::move(task));
        QVERIFY(s.f.waitIdle());
        QCOMPARE(s.recorder.events(), before);
        QCOMPARE(s.f.runner->calls().size(), 1);
        QCOMPARE(s.f.stored(MessageRole::Agent).size(), 1); // the runner's own row, nothing of the engine
        // After shutDown, executeAgents returns no replies at all.
        QVERIFY(runTask(s.f.orchestrator->executeAgents(EngineFixture::kSession, s.f.roster(),
                            QStringLiteral("x"), std::nullopt, {}, std::nullopt, s.recorder.callbacks()))
                    .isEmpty());
    }

    // The user's stop reaches everything of the session that was under way: the member whose
    // reply comes in after it is the last one (its reply stays), nothing follows it, and the
    // next message runs as usual.
    void aStopStartsNothingMore_data()
    {
        QTest::addColumn<QString>("routing"); // the facilitator's answer; empty: no facilitator
        QTest::addColumn<QString>("firstReply"); // Alice's reply, which arrives after the stop
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("stopAll");
        QTest::newRow("chain: no next member")
            << QStringLiteral("{\"action\":\"chain\",\"chain\":[\"Alice\",\"Bob\"],\"reason\":\"r\"}")
            << QStringLiteral("done") << QStringLiteral("go") << false;
        QTest::newRow("discussion: nobody after her")
            << QString() << QStringLiteral("done") << QStringLiteral("go") << false;
        QTest::newRow("no @mention follow-up or reaction")
            << QString() << QStringLiteral("@Bob over to you") << QStringLiteral("@Alice go") << false;
        QTest::newRow("a stop of every session")
            << QString() << QStringLiteral("@Bob over to you") << QStringLiteral("@Alice go") << true;
    }
    void aStopStartsNothingMore()
    {
        QFETCH(QString, routing);
        QFETCH(QString, firstReply);
        QFETCH(QString, text);
        QFETCH(bool, stopAll);
        // The first row routes through the facilitator; the others have no facilitator and route
        // by discussion or by mention.
        Scene s(!routing.isEmpty());
        s.carolVolunteers();
        if (!routing.isEmpty())
            s.f.runner->script(QStringLiteral("F"), MessageRole::FacilitatorInternal, Outcome::reply(routing));
        s.f.runner->script(QStringLiteral("A"), MessageRole::Agent, Outcome::reply(firstReply).held());
        // Eight draws of 0.9 cover every reaction draw a turn can make, so only Carol reacts.
        for (int i = 0; i < 8; ++i)
            s.f.random->pushUnit(0.9); // nobody but Carol reacts

        auto task = s.start(text);
        // The held turn is reached asynchronously, so the check retries until the runner is
        // holding Alice's turn. The reaction count is taken then, so any reaction after the stop
        // would show.
        QTRY_COMPARE(s.f.runner->heldTurns(), 1);
        const qsizetype reactionsBefore = s.f.runner->calls(MessageRole::Reaction).size();
        // Passing the session id stops that session; nullopt stops every session.
        s.f.orchestrator->stop(stopAll ? std::nullopt : std::optional<QString>(EngineFixture::kSession));
        s.f.runner->release(QStringLiteral("A"));
        runTask(std::move(task));
        QVERIFY(s.f.waitIdle());

        QCOMPARE(s.f.runner->callers(MessageRole::Agent), QStringList {QStringLiteral("A")});
        QVERIFY(s.f.runner->calls(MessageRole::Autonomous).isEmpty());
        QCOMPARE(s.f.runner->calls(MessageRole::Reaction).size(), reactionsBefore);
        QVERIFY(s.f.stored(MessageRole::System).isEmpty());
        // Alice's reply arrives after the stop and is still the last message shown, and no
        // follow-up, reaction, autonomous turn or system note comes after it.
        QCOMPARE(s.recorder.events(QStringLiteral("message:")).last(), QStringLiteral("message:") + firstReply);
        QVERIFY(s.recorder.record().thinking.isEmpty());

        // What the user asks next is not affected by the earlier stop.
        s.f.runner->script(QStringLiteral("B"), MessageRole::Agent, Outcome::reply(QStringLiteral("here")));
        // The earlier stop does not affect the next message: Bob answers it.
        s.send(QStringLiteral("@Bob and now?"));
        QCOMPARE(s.f.runner->callers(MessageRole::Agent).last(), QStringLiteral("B"));
    }

    void droppingTheOrchestratorKeepsBackgroundWorkAlive()
    {
        Scene s(false);
        s.f.setSetting(QStringLiteral("reactions.enabled"), QStringLiteral("true"));
        s.f.db().db().execute(
            QStringLiteral("UPDATE agents SET traits = '{\"role\":\"leader\"}' WHERE id = 'C'"));
        s.f.runner->script(QStringLiteral("C"), MessageRole::Reaction,
            Outcome::reply(QStringLiteral("{\"reaction\":\"🔥\"}")).held());
        s.f.random->pushUnit(0.9);
        s.f.random->pushUnit(0.9);
        // Carol's held reaction keeps background work running after the turn has returned, which
        // is why runTask is not followed by waitIdle here.
        QSignalSpy idle(s.f.orchestrator.get(), &Orchestrator::backgroundTasksFinished);
        runTask(s.start(QStringLiteral("@Alice hi")));
        QVERIFY(s.f.orchestrator->runningBackgroundTasks() > 0);
        QCOMPARE(idle.count(), 0);
        // The orchestrator is dropped while that work is pending. The test expects
        // backgroundTasksFinished to fire once anyway and the reaction to be stored on the user's
        // message.
        s.f.orchestrator.reset();
        s.f.runner->releaseAll();
        QTRY_COMPARE(idle.count(), 1);
        const Message user = s.f.stored(MessageRole::User).first();
        QCOMPARE(s.f.db().reactions().fetchReactions(user.id).size(), 1);
    }

    void joinCommentsThroughExecuteAgents()
    {
        Scene s;
        s.f.db().sessions().setMuted(EngineFixture::kSession, QStringLiteral("B"), true);
        // The members passed in exclude F, and muted Bob is skipped, leaving two replies from
        // Alice and Carol. "SYS1" reaches the calls as their trigger id, and the nullopt passed in
        // leaves the speaker unset.
        const QList<Message> replies = runTask(s.f.orchestrator->executeAgents(EngineFixture::kSession,
            s.f.roster().mid(1), QStringLiteral("Say hello"), QStringLiteral("SYS1"), {}, std::nullopt,
            s.recorder.callbacks()));
        QCOMPARE(replies.size(), 2);
        QCOMPARE(s.f.runner->callers(MessageRole::Agent),
            (QStringList {QStringLiteral("A"), QStringLiteral("C")}));
        QCOMPARE(
            s.f.runner->calls().first().triggerMessageId, std::optional<QString>(QStringLiteral("SYS1")));
        QCOMPARE(s.f.runner->calls().first().speakerName, std::nullopt);
    }
};

// Runs without a GUI application object. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestOrchestrator)
#include "tst_Orchestrator.moc"
