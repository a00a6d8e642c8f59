/*
 * Tests DecisionExecutor::executeDecision, which carries out a RoutingDecision for the session's
 * roster. Turns go through the fixture's fake runner, pauses come from its random source and
 * sleeper, and start, end and message callbacks are recorded by a CallbackRecorder. Scene builds
 * facilitator F and members A, B and C by default, each named id + "name". start() always passes
 * the question, trigger U1, one attachment and speaker name Yuki. Tests check call order, prompts,
 * stored and returned messages, drawn pauses, and that every thinking indicator is ended,
 * including when the session is deleted or the shared EngineGuard shuts down.
 */
#include "engine/DecisionExecutor.h"
#include "engine/EngineGuard.h"
#include "support/EngineFixture.h"
#include "support/RunTask.h"

#include <QTest>

using namespace std::chrono_literals;
using Outcome = FakeAgentTurnRunner::Outcome;

namespace {

RoutingDecision decision(RoutingAction action, std::optional<QStringList> assignees = std::nullopt,
    std::optional<QStringList> reviewers = std::nullopt, std::optional<QStringList> chain = std::nullopt)
{
    RoutingDecision d;
    d.action = action;
    d.assignees = std::move(assignees);
    d.reviewers = std::move(reviewers);
    d.chain = std::move(chain);
    return d;
}

// The engine's strategies over a real session: facilitator F, members A, B, C.
struct Scene
{
    EngineFixture f;
    // The executor holds this same guard, so shutDown() on it reaches a task already running.
    std::shared_ptr<EngineGuard> guard = std::make_shared<EngineGuard>(f.db());
    DecisionExecutor executor {f.db(), f.runner, f.random, f.sleeper, f.clock, guard};
    CallbackRecorder recorder;
    const QStringList attachments {QStringLiteral("/tmp/a.png")};

    // By default F is facilitator and A, B, C are plain members; tests pass their own list to add
    // muted, absent or missing roles.
    explicit Scene(const QList<std::pair<QString, EngineFixture::MemberOptions>> &members
        = {{QStringLiteral("F"), {.facilitator = true}}, {QStringLiteral("A"), {}}, {QStringLiteral("B"), {}},
            {QStringLiteral("C"), {}}})
    {
        for (const auto &[id, options] : members)
            f.addMember(id, id + QStringLiteral("name"), options);
    }

    QCoro::Task<QList<Message>> start(const RoutingDecision &d)
    {
        return executor.executeDecision(EngineFixture::kSession, d, f.roster(),
            QStringLiteral("the question"), QStringLiteral("U1"), attachments, QStringLiteral("Yuki"),
            recorder.callbacks());
    }
    // Runs the decision to completion; start() is used instead when a turn is held and the task
    // must be driven later.
    QList<Message> run(const RoutingDecision &d) { return runTask(start(d)); }

    QStringList contents(const QList<Message> &messages) const
    {
        QStringList list;
        for (const Message &m : messages)
            list.append(m.content);
        return list;
    }
    // Every indicator that was started has been ended.
    bool noOneThinking() const { return recorder.record().thinking.isEmpty(); }
};

} // namespace

class TestDecisionExecutor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void assignRunsFoundAssigneesInOrderWithRepeats()
    {
        Scene s;
        // X is not in the roster and is skipped; B is named twice and runs twice, in the given
        // order.
        const QList<Message> result = s.run(decision(RoutingAction::Assign,
            QStringList {
                QStringLiteral("X"), QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(s.f.runner->callers(MessageRole::Agent),
            (QStringList {QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(s.contents(result),
            (QStringList {QStringLiteral("Bname reply 1"), QStringLiteral("Aname reply 2"),
                QStringLiteral("Bname reply 3")}));
        // Each turn's indicator ends before its message is delivered.
        QCOMPARE(s.recorder.events().mid(0, 6),
            (QStringList {QStringLiteral("start:B"), QStringLiteral("end:B"),
                QStringLiteral("message:Bname reply 1"), QStringLiteral("start:A"), QStringLiteral("end:A"),
                QStringLiteral("message:Aname reply 2")}));
        for (const FakeAgentTurnRunner::Call &call : s.f.runner->calls()) {
            QCOMPARE(call.prompt, QStringLiteral("the question"));
            QCOMPARE(call.speakerName, std::optional<QString>(QStringLiteral("Yuki")));
            QCOMPARE(call.triggerMessageId, std::optional<QString>(QStringLiteral("U1")));
            QCOMPARE(call.attachments, s.attachments);
            // Plain member turns carry no mutex timeout.
            QCOMPARE(call.mutexTimeout, std::nullopt);
        }
        // One pause is drawn for each of the three turns.
        QCOMPARE(s.f.sleeper->requested().size(), 3);
        QVERIFY(s.noOneThinking());
    }

    void fallbacksAndEmptyResults_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("assignees");
        QTest::addColumn<bool>("facilitator");
        QTest::addColumn<QStringList>("speakers");
        // Only X was assigned, so discuss runs instead: A and C, skipping facilitator F, muted B
        // and absent V.
        QTest::newRow("assign nobody in the roster falls back to discuss")
            << "assign" << QStringList {QStringLiteral("X")} << true
            << QStringList {QStringLiteral("A"), QStringLiteral("C")};
        // Assigning a muted member runs nobody and does not fall back to discuss.
        QTest::newRow("assign a muted member: no fallback")
            << "assign" << QStringList {QStringLiteral("B")} << true << QStringList();
        QTest::newRow("discuss skips facilitator, muted and on vacation")
            << "discuss" << QStringList() << true << QStringList {QStringLiteral("A"), QStringLiteral("C")};
        // With F not marked facilitator, "self" falls back to discuss and F speaks as a plain
        // member.
        QTest::newRow("self without facilitator falls back to discuss")
            << "self" << QStringList() << false
            << QStringList {QStringLiteral("F"), QStringLiteral("A"), QStringLiteral("C")};
        // Only the first assignee, X, is taken as the implementer; since X is not in the roster, A
        // is not used and nothing runs.
        QTest::newRow("review without a usable implementer")
            << "review" << QStringList {QStringLiteral("X"), QStringLiteral("A")} << true << QStringList();
        // The only chain member, X, is not in the roster, so nothing runs.
        QTest::newRow("chain without members") << "chain" << QStringList() << true << QStringList();
    }
    void fallbacksAndEmptyResults()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, assignees);
        QFETCH(bool, facilitator);
        QFETCH(QStringList, speakers);
        Scene s({{QStringLiteral("F"), {.facilitator = facilitator}}, {QStringLiteral("A"), {}},
            {QStringLiteral("B"), {.muted = true}}, {QStringLiteral("C"), {}},
            {QStringLiteral("V"), {.onVacation = true}}});
        // The row's action text must parse, since the optional is dereferenced unchecked.
        s.run(decision(*RoutingAction::fromRawValue(action), assignees, std::nullopt,
            QStringList {QStringLiteral("X")}));
        QCOMPARE(s.f.runner->callers(MessageRole::Agent), speakers);
        if (speakers.isEmpty())
            QCOMPARE(s.recorder.events(), QStringList());
        QVERIFY(s.noOneThinking());
    }

    void selfWithAbsentFacilitatorYieldsNothing()
    {
        Scene s(
            {{QStringLiteral("F"), {.facilitator = true, .onVacation = true}}, {QStringLiteral("A"), {}}});
        // An absent facilitator ends "self" with nothing, unlike a missing facilitator, which
        // falls back to discuss.
        QVERIFY(s.run(decision(RoutingAction::Self)).isEmpty());
        QVERIFY(s.f.runner->calls().isEmpty());
    }

    void executeAgentsReportsAFailureAndGoesOn()
    {
        Scene s;
        s.f.runner->script(QStringLiteral("B"), MessageRole::Agent, Outcome::fails(QStringLiteral("boom")));
        const QList<Message> result = s.run(decision(RoutingAction::Discuss));
        QCOMPARE(s.contents(result),
            (QStringList {QStringLiteral("Aname reply 1"), QStringLiteral("Cname reply 2")}));
        // B's failure is delivered as an error message in turn order, but it is not in the
        // returned list.
        QCOMPARE(s.recorder.events(QStringLiteral("message:")),
            (QStringList {QStringLiteral("message:Aname reply 1"),
                QStringLiteral("message:[Bname] Error: boom"), QStringLiteral("message:Cname reply 2")}));
        const QList<Message> notices = s.f.stored(MessageRole::System);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().content, QStringLiteral("[Bname] Error: boom"));
        // The error notice is a system message with no agent and is marked to skip reactions.
        QCOMPARE(notices.first().metadata.skipReactions, std::optional<bool>(true));
        QCOMPARE(notices.first().agentId, std::nullopt);
        QVERIFY(s.noOneThinking());
    }

    // A stopped turn is neither a reply nor a failure: no error notice; the others go on.
    void executeAgentsShowsNothingForAStoppedTurn()
    {
        Scene s;
        s.f.runner->script(QStringLiteral("B"), MessageRole::Agent, Outcome::stopped());
        const QList<Message> result = s.run(decision(RoutingAction::Discuss));
        QCOMPARE(s.contents(result),
            (QStringList {QStringLiteral("Aname reply 1"), QStringLiteral("Cname reply 2")}));
        QVERIFY(s.f.stored(MessageRole::System).isEmpty());
        QVERIFY(s.noOneThinking());
    }

    void chainPassesTheLastSuccessfulOutput()
    {
        Scene s;
        s.f.runner->script(
            QStringLiteral("A"), MessageRole::Agent, Outcome::reply(QStringLiteral("step one")));
        s.f.runner->script(QStringLiteral("B"), MessageRole::Agent, Outcome::fails(QStringLiteral("boom")));
        // X is skipped, and B fails. C is framed with A's output, the last success before it, not
        // with B's error.
        const QList<Message> result = s.run(decision(RoutingAction::Chain, std::nullopt, std::nullopt,
            QStringList {
                QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("B"), QStringLiteral("C")}));

        const QList<FakeAgentTurnRunner::Call> calls = s.f.runner->calls();
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls.at(0).prompt, QStringLiteral("the question"));
        QCOMPARE(calls.at(0).speakerName, std::optional<QString>(QStringLiteral("Yuki")));
        QCOMPARE(calls.at(0).attachments, s.attachments);
        QCOMPARE(calls.at(0).triggerMessageId, std::optional<QString>(QStringLiteral("U1")));
        const QString framed
            = QStringLiteral("Based on the previous member's output, execute your part of the task.\n\n"
                             "## Previous Member's Output\nstep one\n\n## Original Instructions\n"
                             "the question");
        for (int i : {1, 2}) {
            QCOMPARE(calls.at(i).prompt, framed);
            QCOMPARE(calls.at(i).speakerName, std::nullopt);
            QCOMPARE(calls.at(i).attachments, QStringList());
            // Later chain turns are triggered by A's stored message and carry no speaker name or
            // attachments.
            QCOMPARE(calls.at(i).triggerMessageId, std::optional<QString>(result.first().id));
        }
        QCOMPARE(
            s.contents(result), (QStringList {QStringLiteral("step one"), QStringLiteral("Cname reply 1")}));
        QVERIFY(s.f.stored(MessageRole::System).isEmpty()); // no notice in a chain
        // Everybody is marked thinking before the first turn, with a pause between marks.
        QCOMPARE(s.recorder.events().mid(0, 4),
            (QStringList {QStringLiteral("start:A"), QStringLiteral("start:B"), QStringLiteral("start:C"),
                QStringLiteral("start:A")}));
        // Two pauses fall between the three thinking marks, plus three more for the three turns
        // run.
        QCOMPARE(s.f.sleeper->requested().size(), 2 + 3);
        QVERIFY(s.noOneThinking());
    }

    void chainOutputEqualToTheInstructionsIsNotFramed()
    {
        Scene s;
        s.f.runner->script(
            QStringLiteral("A"), MessageRole::Agent, Outcome::reply(QStringLiteral("the question")));
        s.run(decision(RoutingAction::Chain, std::nullopt, std::nullopt,
            QStringList {QStringLiteral("A"), QStringLiteral("B")}));
        // A's output equals the instructions, so B receives the instructions unframed.
        QCOMPARE(s.f.runner->calls().at(1).prompt, QStringLiteral("the question"));
    }

    void voteComparesTheAnswersWithTheFacilitator()
    {
        Scene s({{QStringLiteral("F"), {.facilitator = true, .muted = true}}, {QStringLiteral("A"), {}},
            {QStringLiteral("V"), {.onVacation = true}}, {QStringLiteral("C"), {}}});
        const QList<Message> result = s.run(decision(RoutingAction::Vote));
        // V is absent and skipped. F judges after the votes even though F is muted.
        QCOMPARE(s.f.runner->callers(MessageRole::Agent),
            (QStringList {QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("F")}));
        const FakeAgentTurnRunner::Call evaluation = s.f.runner->calls().last();
        QCOMPARE(evaluation.prompt,
            QStringLiteral(
                "Compare and evaluate the following responses, and select the best one. Explain your "
                "reasoning.\n\n## Original Question\nthe question\n\n## Each Member's Response\n"
                "### Aname\nAname reply 1\n\n---\n\n### Cname\nCname reply 2"));
        // The evaluation is triggered by the last answer, and it is returned as the third message.
        QCOMPARE(evaluation.triggerMessageId, std::optional<QString>(result.at(1).id));
        QCOMPARE(evaluation.speakerName, std::nullopt);
        QCOMPARE(evaluation.attachments, QStringList());
        QCOMPARE(result.size(), 3);
        QVERIFY(s.noOneThinking());
    }

    void voteWithoutFacilitatorOnlyVotes()
    {
        Scene s({{QStringLiteral("A"), {}}, {QStringLiteral("B"), {}}});
        QCOMPARE(s.run(decision(RoutingAction::Vote)).size(), 2);
        // Without a facilitator, only the two votes run and both are returned.
        QCOMPARE(s.f.runner->calls().size(), 2);
    }

    void reviewRunsMutedMembersAndShowsEachReviewerTheWork()
    {
        Scene s({{QStringLiteral("F"), {.facilitator = true}}, {QStringLiteral("A"), {.muted = true}},
            {QStringLiteral("B"), {.muted = true}}, {QStringLiteral("C"), {}}});
        s.f.runner->script(QStringLiteral("A"), MessageRole::Agent,
            Outcome::replies({QStringLiteral("draft"), QStringLiteral("final work")}));
        const QList<Message> result
            = s.run(decision(RoutingAction::Review, QStringList {QStringLiteral("A"), QStringLiteral("C")},
                QStringList {QStringLiteral("B"), QStringLiteral("C")}));
        QCOMPARE(s.f.runner->callers(MessageRole::Agent),
            (QStringList {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
        const QString prompt = QStringLiteral(
            "Please review the following response from Aname.\n\n## Review Target\nfinal work\n\n## Original "
            "Question/Instruction\nthe question\n\n## Review Perspectives\n- Accuracy and completeness\n- "
            "Potential "
            "issues and risks\n- Improvement suggestions");
        // Both reviewers see A's later reply, "final work", and are triggered by it.
        for (int i : {1, 2}) {
            const FakeAgentTurnRunner::Call call = s.f.runner->calls().at(i);
            QCOMPARE(call.prompt, prompt);
            QCOMPARE(call.triggerMessageId, std::optional<QString>(result.at(1).id));
            QCOMPARE(call.speakerName, std::nullopt);
        }
        // Both of A's replies and the two reviews are returned.
        QCOMPARE(result.size(), 4);
        QVERIFY(s.noOneThinking());
    }

    void reviewWhoseImplementerFailsEndsEveryReviewer()
    {
        Scene s;
        s.f.runner->script(QStringLiteral("A"), MessageRole::Agent, Outcome::fails(QStringLiteral("boom")));
        QVERIFY(s.run(decision(RoutingAction::Review, QStringList {QStringLiteral("A")},
                          QStringList {QStringLiteral("B"), QStringLiteral("C")}))
                    .isEmpty());
        QCOMPARE(s.f.runner->calls().size(), 1);
        // Everyone is marked thinking before A's turn. When A fails, every indicator is ended and
        // no reviewer runs.
        QCOMPARE(s.recorder.events(),
            (QStringList {QStringLiteral("start:A"), QStringLiteral("start:B"), QStringLiteral("start:C"),
                QStringLiteral("start:A"), QStringLiteral("end:A"), QStringLiteral("end:B"),
                QStringLiteral("end:C")}));
        QVERIFY(s.noOneThinking());
    }

    void pausesStayWithinTwoToFiveSeconds()
    {
        Scene s;
        // The smallest and the largest draw of bounded(0, 3000), neither rejected.
        s.f.random->pushRaw(3001ull << 32);
        s.f.random->pushRaw((3001ull << 32) + 3000);
        s.run(decision(RoutingAction::Assign, QStringList {QStringLiteral("A"), QStringLiteral("B")}));
        // Each pause is 2000 ms plus the bounded draw, giving the two extremes.
        QCOMPARE(s.f.sleeper->requested(), (QList<std::chrono::milliseconds> {2000ms, 5000ms}));
        // Repeated draws stay within 2000 to 5000 ms inclusive.
        for (int i = 0; i < 200; ++i) {
            const std::chrono::milliseconds pause = s.executor.drawPause();
            QVERIFY(pause >= 2000ms && pause <= 5000ms);
        }
    }

    void aDeletedSessionEndsTheTaskQuietly()
    {
        Scene s;
        s.f.runner->script(
            QStringLiteral("A"), MessageRole::Agent, Outcome::reply(QStringLiteral("late")).held());
        auto task = s.start(decision(RoutingAction::Discuss));
        QCOMPARE(s.f.runner->heldTurns(), 1);
        // The session is removed while A's reply is held.
        s.f.db().sessions().remove(EngineFixture::kSession);
        s.f.runner->release(QStringLiteral("A"));
        // The task ends with EngineTaskEnded instead of returning, and the late reply is not
        // stored.
        QVERIFY_THROWS_EXCEPTION(EngineTaskEnded, runTask(std::move(task)));
        QCOMPARE(s.f.runner->callers(MessageRole::Agent), QStringList {QStringLiteral("A")});
        QCOMPARE(s.recorder.events(), (QStringList {QStringLiteral("start:A"), QStringLiteral("end:A")}));
        // No message of any role remains for the deleted session.
        QCOMPARE(s.f.db().messages().countMessages(EngineFixture::kSession, MessageRole::allCases()), 0);
    }

    void aDeletedSessionEndsAStaggeredChain()
    {
        Scene s;
        s.f.runner->script(
            QStringLiteral("A"), MessageRole::Agent, Outcome::reply(QStringLiteral("late")).held());
        auto task = s.start(decision(RoutingAction::Chain, std::nullopt, std::nullopt,
            QStringList {QStringLiteral("A"), QStringLiteral("B")}));
        s.f.db().sessions().remove(EngineFixture::kSession);
        s.f.runner->release(QStringLiteral("A"));
        QVERIFY_THROWS_EXCEPTION(EngineTaskEnded, runTask(std::move(task)));
        // B's turn never starts, yet B's thinking mark, set before A's turn, is still ended.
        QCOMPARE(s.f.runner->calls().size(), 1);
        QVERIFY(s.noOneThinking());
    }

    void shutDownWhileATurnIsHeld()
    {
        Scene s;
        s.f.runner->script(
            QStringLiteral("A"), MessageRole::Agent, Outcome::reply(QStringLiteral("late")).held());
        auto task = s.start(decision(RoutingAction::Discuss));
        const QStringList before = s.recorder.events();
        s.guard->shutDown();
        s.f.runner->release(QStringLiteral("A"));
        QVERIFY_THROWS_EXCEPTION(EngineTaskEnded, runTask(std::move(task)));
        // After shutDown, releasing the held reply triggers no callback and no further turn.
        QCOMPARE(s.recorder.events(), before); // no callback after the shutdown
        QCOMPARE(s.f.runner->calls().size(), 1); // and no further turn
    }
};

QTEST_GUILESS_MAIN(TestDecisionExecutor)
#include "tst_DecisionExecutor.moc"
