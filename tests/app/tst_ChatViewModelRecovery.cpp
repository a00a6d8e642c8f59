/*
 * Tests ChatViewModel's message search, the re-run of cancelled agent runs, and resuming a stalled
 * conversation. Each test slot builds a fresh ChatFixture and seeds its storage with sessions,
 * messages and process logs. It then loads a session and waits until reading finishes before
 * acting. Search is checked through the searchFinished signal. Retry and resume are coroutines
 * driven to completion with runTask, against the fixture's scripted runner and engine. The runner
 * can be held mid-call to observe what happens while a run is still in flight.
 */
#include "ChatFixture.h"
#include "app/ChatPrompts.h"
#include "support/RunTask.h"

#include <QSignalSpy>
#include <QTest>

class TestChatViewModelRecovery : public QObject
{
    Q_OBJECT

private:
    // Polls isReadingMessages until it turns false, for up to 5 seconds; a timeout returns false
    // so the caller's QVERIFY fails instead of reading a half-loaded list.
    static bool waitLoaded(ChatViewModel &vm)
    {
        return QTest::qWaitFor([&vm] { return !vm.isReadingMessages(); }, 5000);
    }

    // Returns true once searchFinished has been emitted for this call, or false after 5 seconds
    // with no emission.
    static bool search(ChatViewModel &vm, const QString &query)
    {
        // The spy is attached before searchMessages runs, so an emission during that call is still
        // counted.
        QSignalSpy finished(&vm, &ChatViewModel::searchFinished);
        vm.searchMessages(query);
        // A quick worker may have landed the result before the wait starts.
        return !finished.isEmpty() || finished.wait(5000);
    }

    // S1 with "apple" in three visible messages and one hidden one.
    static void seedSearch(ChatFixture &f)
    {
        const Agent a = f.agent(QStringLiteral("A"));
        f.addSession(QStringLiteral("S1"), {a});
        f.storage.addMessage(QStringLiteral("m1"), QStringLiteral("S1"), MessageRole::User,
            QStringLiteral("apple one"), QStringLiteral("2026-01-01T10:00:01Z"));
        // m2 is the hidden message: its role is FacilitatorInternal, and the tests expect it never
        // to appear among the hits.
        f.storage.addMessage(QStringLiteral("m2"), QStringLiteral("S1"), MessageRole::FacilitatorInternal,
            QStringLiteral("apple route"), QStringLiteral("2026-01-01T10:00:02Z"), a.id);
        f.storage.addMessage(QStringLiteral("m3"), QStringLiteral("S1"), MessageRole::Agent,
            QStringLiteral("apple two"), QStringLiteral("2026-01-01T10:00:03Z"), a.id);
        f.storage.addMessage(QStringLiteral("m4"), QStringLiteral("S1"), MessageRole::Agent,
            QStringLiteral("apple three"), QStringLiteral("2026-01-01T10:00:04Z"), a.id);
    }

private Q_SLOTS:
    // Checks that hits keep storage order with the first one highlighted, and that navigation
    // wraps at both ends.
    void searchShowsVisibleHitsAndWraps()
    {
        ChatFixture f;
        seedSearch(f);
        f.vm->searchMessages(QStringLiteral("apple"));
        QCOMPARE(f.vm->searchQuery(), QString()); // no session shown: nothing changes
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));

        QVERIFY(search(*f.vm, QStringLiteral("apple")));
        QCOMPARE(f.ids(f.vm->searchResults()),
            (QStringList {QStringLiteral("m1"), QStringLiteral("m3"), QStringLiteral("m4")}));
        QVERIFY(f.vm->isSearching());
        QCOMPARE(f.vm->highlightedMessageId(), QStringLiteral("m1"));
        // Stepping back from index 0 wraps to the last of the three hits, index 2 (m4).
        f.vm->navigateSearchResult(false);
        QCOMPARE(f.vm->searchResultIndex(), 2);
        QCOMPARE(f.vm->highlightedMessageId(), QStringLiteral("m4"));
        // Stepping forward from index 2 wraps back to 0.
        f.vm->navigateSearchResult(true);
        QCOMPARE(f.vm->searchResultIndex(), 0);

        // Only a hidden message matches: no hits, nothing highlighted, still searching.
        QVERIFY(search(*f.vm, QStringLiteral("route")));
        QVERIFY(f.vm->searchResults().isEmpty());
        QVERIFY(!f.vm->highlightedMessageId());
        QVERIFY(f.vm->isSearching());

        // White space only keeps the text and leaves the search.
        f.vm->searchMessages(QStringLiteral("  "));
        QCOMPARE(f.vm->searchQuery(), QStringLiteral("  "));
        QVERIFY(!f.vm->isSearching());

        // "three" matches only m4. With a single hit, stepping forward keeps index 0, so
        // searchResultIndexChanged must not fire and m4 stays highlighted.
        QVERIFY(search(*f.vm, QStringLiteral("three")));
        QSignalSpy index(f.vm.get(), &ChatViewModel::searchResultIndexChanged);
        f.vm->navigateSearchResult(true);
        QCOMPARE(index.size(), 0);
        QCOMPARE(f.vm->highlightedMessageId(), QStringLiteral("m4"));

        // clearSearch must reset every piece of search state at once: query, hits, searching flag,
        // index and highlight.
        f.vm->clearSearch();
        QCOMPARE(f.vm->searchQuery(), QString());
        QVERIFY(f.vm->searchResults().isEmpty());
        QVERIFY(!f.vm->isSearching());
        QCOMPARE(f.vm->searchResultIndex(), 0);
        QVERIFY(!f.vm->highlightedMessageId());
    }

    // Three queries are issued back to back. Only the last one, "apple t", may deliver a result;
    // it matches m3 "apple two" and m4 "apple three" but not m1 "apple one".
    void onlyTheLatestQueryLands()
    {
        ChatFixture f;
        seedSearch(f);
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));
        QSignalSpy finished(f.vm.get(), &ChatViewModel::searchFinished);
        f.vm->searchMessages(QStringLiteral("apple"));
        f.vm->searchMessages(QStringLiteral("apple o"));
        f.vm->searchMessages(QStringLiteral("apple t"));
        QTRY_COMPARE(finished.size(), 1);
        // The extra wait shows that no late searchFinished from the two superseded queries arrives
        // after the first.
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(f.ids(f.vm->searchResults()), (QStringList {QStringLiteral("m3"), QStringLiteral("m4")}));

        // A result for a session no longer shown is dropped.
        f.addSession(QStringLiteral("S2"), {});
        f.vm->searchMessages(QStringLiteral("apple"));
        f.vm->loadMessages(QStringLiteral("S2"));
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);
    }

    // After moving to index 1, a failing search must not leave that stale position or highlight
    // behind.
    void aFailedSearchClearsTheHighlight()
    {
        ChatFixture f;
        seedSearch(f);
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));
        QVERIFY(search(*f.vm, QStringLiteral("apple")));
        f.vm->navigateSearchResult(true);
        QCOMPARE(f.vm->searchResultIndex(), 1);

        // Once messages_fts is dropped the next search is expected to fail. It must still emit
        // searchFinished, report no hits, keep searching and reset the index to 0.
        f.storage.db().execute(QStringLiteral("DROP TABLE messages_fts"));
        QVERIFY(search(*f.vm, QStringLiteral("apple")));
        QVERIFY(f.vm->searchResults().isEmpty());
        QVERIFY(f.vm->isSearching());
        QCOMPARE(f.vm->searchResultIndex(), 0);
        QVERIFY(!f.vm->highlightedMessageId());
    }

    // Each row gives process logs and the agent ids expected to be re-run, in call order.
    void retry_data()
    {
        // Logs as "agent:status:start:role"; members A, B, C (muted here), D (on vacation).
        QTest::addColumn<QStringList>("logs");
        QTest::addColumn<QStringList>("rerun");
        const QString t1 = QStringLiteral("2026-03-01T10:01:00Z");
        const QString t2 = QStringLiteral("2026-03-01T10:02:00Z");
        // B's run started later than A's, so B is re-run first.
        QTest::newRow("trailing cancelled runs, newest first") << QStringList {"A:cancelled:" + t1 + ":agent",
            "B:cancelled:" + t2 + ":agent"} << QStringList {"B", "A"};
        // A completed newest run ends the trailing cancelled streak, so A's earlier cancelled run
        // is not retried.
        QTest::newRow("newest run completed")
            << QStringList {"A:cancelled:" + t1 + ":agent", "B:completed:" + t2 + ":agent"} << QStringList {};
        // Runs logged under facilitator_internal or reaction roles are not counted as agent runs.
        QTest::newRow("only internal kinds")
            << QStringList {"A:cancelled:" + t1 + ":facilitator_internal", "B:cancelled:" + t2 + ":reaction"}
            << QStringList {};
        // Two cancelled runs by the same agent produce one re-run.
        QTest::newRow("same agent twice")
            << QStringList {"A:cancelled:" + t1 + ":agent", "A:cancelled:" + t2 + ":agent"}
            << QStringList {"A"};
        // C is muted in S1 and is skipped; D is only on vacation and is still re-run.
        QTest::newRow("muted skipped, away re-run") << QStringList {"C:cancelled:" + t1 + ":agent",
            "D:cancelled:" + t2 + ":agent"} << QStringList {"D"};
        // X exists as an agent but is not in S1, so its log is ignored.
        QTest::newRow("no longer a member") << QStringList {"X:cancelled:" + t1 + ":agent"} << QStringList {};
        // The user's message is stored as "2026-03-01 10:00:00": later than 09:59 as an
        // instant, though earlier as text.
        QTest::newRow("user spoke since the runs began")
            << QStringList {"A:cancelled:2026-03-01T09:59:00Z:agent"} << QStringList {};
    }

    // Members are A to D, with D on vacation and C muted in S1. The user message u1 uses a
    // space-separated timestamp, so retry must compare times as instants rather than as text.
    void retry()
    {
        QFETCH(QStringList, logs);
        QFETCH(QStringList, rerun);
        ChatFixture f;
        QList<Agent> members;
        for (const QString &id :
            {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")})
            members.append(f.agent(id));
        // X is created but left out of the session for the "no longer a member" row.
        f.agent(QStringLiteral("X"));
        f.storage.manager().agents().setVacation(QStringLiteral("D"), true);
        f.addSession(QStringLiteral("S1"), members);
        f.storage.manager().sessions().setMuted(QStringLiteral("S1"), QStringLiteral("C"), true);
        f.storage.addMessage(QStringLiteral("u1"), QStringLiteral("S1"), MessageRole::User,
            QStringLiteral("question"), QStringLiteral("2026-03-01 10:00:00"));
        int n = 0;
        for (const QString &entry : logs) {
            // Timestamps contain colons, so the start time is rebuilt from sections 2 to 4. For
            // example "A:cancelled:2026-03-01T10:01:00Z:agent" gives start "2026-03-01T10:01:00Z",
            // agent "A" and role parts.last() "agent".
            const QStringList parts = entry.split(u':');
            const QString start = entry.section(u':', 2, 4);
            f.addLog(QStringLiteral("L%1").arg(n++), QStringLiteral("S1"), parts.at(0),
                *processStatusFromRawValue(parts.at(1)), start, parts.last());
        }
        // Replies are scripted only for the agents a row may expect to be re-run.
        for (const QString &id : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D")})
            f.runner.replies.insert(id, {QStringLiteral("again from ") + id});
        const Session session = *f.storage.manager().sessions().getSession(QStringLiteral("S1"));
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));

        // Every re-run must use the latest user message as both its prompt and its trigger id.
        runTask(f.vm->retryCancelledAgents(session));
        QStringList called;
        for (const auto &call : f.runner.calls()) {
            called.append(call.agent.id);
            QCOMPARE(call.prompt, QStringLiteral("question"));
            QCOMPARE(call.triggerMessageId, QStringLiteral("u1"));
        }
        QCOMPARE(called, rerun);
        QVERIFY(waitLoaded(*f.vm));
        // After the retry the list holds u1 plus one reply per re-run agent, with loading and
        // thinking state cleared.
        QCOMPARE(f.vm->messages().size(), 1 + rerun.size());
        QVERIFY(!f.vm->isLoading());
        QVERIFY(f.vm->thinkingAgentIds().isEmpty());
    }

    // A retry in progress blocks a second retry of the same session, and leaving the session stops
    // the remaining runs.
    void retryStopsAtASwitchAndRunsOncePerSession()
    {
        ChatFixture f;
        const Agent a = f.agent(QStringLiteral("A"));
        const Agent b = f.agent(QStringLiteral("B"));
        f.addSession(QStringLiteral("S1"), {a, b});
        f.addSession(QStringLiteral("S2"), {});
        f.storage.addMessage(QStringLiteral("u1"), QStringLiteral("S1"), MessageRole::User,
            QStringLiteral("q"), QStringLiteral("2026-03-01T10:00:00Z"));
        f.storage.addMessage(
            QStringLiteral("b1"), QStringLiteral("S2"), MessageRole::User, QStringLiteral("y"));
        f.addLog(QStringLiteral("L1"), QStringLiteral("S1"), a.id, ProcessStatus::cancelled,
            QStringLiteral("2026-03-01T10:01:00Z"));
        f.addLog(QStringLiteral("L2"), QStringLiteral("S1"), b.id, ProcessStatus::cancelled,
            QStringLiteral("2026-03-01T10:02:00Z"));
        f.runner.replies.insert(b.id, {QStringLiteral("late")});
        const Session session = *f.storage.manager().sessions().getSession(QStringLiteral("S1"));
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));

        // Holding the runner keeps the first re-run in flight, so the state during the run can be
        // checked.
        f.runner.setHeld(true);
        QCoro::Task<> retry = f.vm->retryCancelledAgents(session);
        QTRY_COMPARE(f.runner.calls().size(), 1);
        // Asked again while it runs (a quick second visit): nothing more starts.
        ChatViewModel other(f.services());
        other.loadMessages(QStringLiteral("S1"));
        // This retry returns at once without starting a call, because a retry for S1 is already
        // running.
        runTask(other.retryCancelledAgents(session));
        QCOMPARE(f.runner.calls().size(), 1);

        // Switching to S2 before release must stop the retry after its current call.
        f.vm->loadMessages(QStringLiteral("S2"));
        QVERIFY(waitLoaded(*f.vm));
        f.runner.release();
        runTask(std::move(retry));
        // The other cancelled agent is never started after the switch.
        QCOMPARE(f.runner.calls().size(), 1);
        // The held "late" reply must not appear in S2's list.
        QCOMPARE(f.ids(f.vm->messages()), QStringList {QStringLiteral("b1")});
        QVERIFY(f.vm->thinkingAgentIds().isEmpty());
    }

    // Builds the resume prompt from 25 messages and checks its header, the member list, role
    // labels, the window of recent messages and truncation.
    void resumePrompt()
    {
        Agent facilitator;
        facilitator.id = QStringLiteral("F");
        facilitator.name = QStringLiteral("Fia");
        facilitator.isFacilitator = true;
        Agent member;
        member.id = QStringLiteral("M");
        member.name = QStringLiteral("Mo");
        Session session;
        session.title = QStringLiteral("T");
        session.agents = {facilitator, member};
        QList<Message> recent;
        // Roles cycle User, Agent (M), System with i % 3, so messages 15, 16 and 17 get the labels
        // for user, Mo and unknown. Message 24 is a user message of 300 characters.
        for (int i = 0; i < 25; ++i) {
            Message message;
            message.role
                = i % 3 == 0 ? MessageRole::User : (i % 3 == 1 ? MessageRole::Agent : MessageRole::System);
            message.agentId = i % 3 == 1 ? std::optional<QString>(QStringLiteral("M")) : std::nullopt;
            message.content = i == 24 ? QString(300, u'あ') : QStringLiteral("line %1").arg(i);
            recent.append(message);
        }
        const QString prompt = ChatPrompts::resume(session, facilitator, recent);
        QVERIFY(prompt.startsWith(
            QStringLiteral("会話の流れが止まっています。あなたは司会者です。\nセッション名: T\n目的: ")));
        // The member list names Mo only; the facilitator is left out.
        QVERIFY(prompt.contains(
            QStringLiteral("\n参加メンバー: Mo\n\n最近の会話:\nユーザー: line 15\nMo: line 16\n不明: line 17\n")));
        // Takes the conversation block: the text after its header, up to the next blank line.
        const QString conversation
            = prompt.section(QStringLiteral("最近の会話:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
        // Ten lines means only the last 10 of the 25 messages (15 to 24) are included.
        QCOMPARE(conversation.count(u'\n') + 1, 10);
        // The 300-character last message is cut to 200 characters.
        QVERIFY(conversation.endsWith(QStringLiteral("ユーザー: ") + QString(200, u'あ')));
        // With three messages all three are kept, giving three lines and so two newlines.
        QCOMPARE(ChatPrompts::resume(session, facilitator, recent.mid(0, 3))
                     .section(QStringLiteral("最近の会話:\n"), 1)
                     .section(QStringLiteral("\n\n"), 0, 0)
                     .count(u'\n'),
            2);
    }

    // Resume posts the facilitator's reply first; a member's reaction to that reply lands later.
    void resumeShowsTheReplyAndItsFollowUp()
    {
        ChatFixture f;
        const Agent facilitator = f.agent(QStringLiteral("F"));
        const Agent b = f.agent(QStringLiteral("B"));
        // The third argument makes F the session's facilitator, which resumeConversation needs in
        // order to act.
        f.addSession(QStringLiteral("S1"), {facilitator, b}, facilitator.id);
        f.storage.addMessage(
            QStringLiteral("u1"), QStringLiteral("S1"), MessageRole::User, QStringLiteral("q"));
        const Session session = *f.storage.manager().sessions().getSession(QStringLiteral("S1"));
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));
        f.runner.replies.insert(facilitator.id, {QStringLiteral("let's go on")});
        AutonomousIntent intent;
        intent.wantToSpeak = true;
        f.engine.reactionIntents.insert(b.id, intent);
        f.engine.autonomousMessages = {f.agentMessage(QStringLiteral("auto1"), QStringLiteral("S1"), b.id,
            QStringLiteral("I add"), MessageRole::Autonomous)};

        runTask(f.vm->resumeConversation(session));
        QVERIFY(!f.vm->isLoading());
        // When the coroutine finishes, only u1 and the facilitator's reply are shown and loading
        // is cleared.
        QCOMPARE(f.vm->messages().size(), 2);
        QCOMPARE(f.vm->messages().last().content, QStringLiteral("let's go on"));
        // The user message appears in the prompt exactly once.
        QCOMPARE(f.runner.calls().first().prompt.count(QStringLiteral("ユーザー: q")), 1);
        // The follow-up lands asynchronously after resume returns, so it is awaited with QTRY.
        QTRY_COMPARE(f.vm->messages().size(), 3);
        QCOMPARE(f.vm->messages().last().id, QStringLiteral("auto1"));
        // The reaction pass is triggered by the facilitator's reply, at index 1, and intent is
        // asked once.
        QCOMPARE(f.engine.reactionCalls(), QList<QString> {f.vm->messages().at(1).id});
        QCOMPARE(f.engine.intentCalls().size(), 1);

        // Without an active facilitator nothing happens.
        f.storage.manager().sessions().setMuted(QStringLiteral("S1"), facilitator.id, true);
        runTask(f.vm->resumeConversation(*f.storage.manager().sessions().getSession(QStringLiteral("S1"))));
        QCOMPARE(f.runner.calls().size(), 1);
    }
};

// Runs the tests without a GUI application. The .moc include is needed because the Q_OBJECT class
// is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestChatViewModelRecovery)
#include "tst_ChatViewModelRecovery.moc"
