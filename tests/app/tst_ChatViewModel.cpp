/*
 * Drives ChatViewModel against a ChatFixture whose scripted engine replays lists of Steps (user
 * and reply reports, thinking changes, and holds that wait for the test to release them) and whose
 * runner answers greeting turns. A session's messages reach the list by three paths: the
 * background read started by loadMessages, the display queue fed by engine reports during a send,
 * and the read the view model makes when a send ends. Whatever order these take, each visible
 * message must show once and in order, and only while its session is the one shown. Reports that
 * arrive after a switch, or after the view model is destroyed, must change nothing shown. Further
 * tests cover greetings, membership notices with the members' comments, stopping, deletion,
 * reactions and agent names.
 */
#include "ChatFixture.h"
#include "app/ChatMessageListModel.h"
#include "app/MessageVisibility.h"
#include "support/RunTask.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using Step = FakeChatEngine::Step;

class TestChatViewModel : public QObject
{
    Q_OBJECT

private:
    static bool waitLoaded(ChatViewModel &vm)
    {
        // Polls for up to 5 seconds until no read is under way; callers wrap it in QVERIFY so a
        // read that never ends fails the test.
        return QTest::qWaitFor([&vm] { return !vm.isReadingMessages(); }, 5000);
    }

    // A file "notes.txt" holding "hello" in `dir`: its path.
    static QString writeNotes(const QTemporaryDir &dir)
    {
        QFile file(dir.filePath(QStringLiteral("notes.txt")));
        // Any failure to open or write all 5 bytes yields an empty path, which callers check
        // before use.
        if (!file.open(QIODevice::WriteOnly) || file.write("hello") != 5)
            return {};
        return file.fileName();
    }

    int attachmentRows(ChatFixture &f, const QString &messageId)
    {
        // Counts the attachment links stored for one message; -1 stands for a count that could not
        // be read as an integer.
        return int(f.storage.db()
                       .queryFirst(QStringLiteral(
                                       "SELECT COUNT(*) AS n FROM message_attachments WHERE message_id = ?"),
                           {SQLiteValue::text(messageId)})
                       ->value(QStringLiteral("n"))
                       .asInteger()
                       .value_or(-1));
    }

private Q_SLOTS:
    void loadShowsOnlyVisibleMessagesAndMarksRead()
    {
        ChatFixture f;
        const Agent a = f.agent(QStringLiteral("A"));
        f.addSession(QStringLiteral("S1"), {a});
        f.storage.addMessage(
            QStringLiteral("m1"), QStringLiteral("S1"), MessageRole::User, QStringLiteral("hello"));
        // m2 (internal facilitator routing) and m3 (an agent message holding only an action and
        // assignees) are hidden, so only m1 and m4 are shown.
        f.storage.addMessage(QStringLiteral("m2"), QStringLiteral("S1"), MessageRole::FacilitatorInternal,
            QStringLiteral("route"), QStringLiteral("2026-01-01T10:00:01Z"), a.id);
        f.storage.addMessage(QStringLiteral("m3"), QStringLiteral("S1"), MessageRole::Agent,
            QStringLiteral("{\"action\": \"x\", \"assignees\": []}"), QStringLiteral("2026-01-01T10:00:02Z"),
            a.id);
        f.storage.addMessage(QStringLiteral("m4"), QStringLiteral("S1"), MessageRole::Agent,
            QStringLiteral("hi"), QStringLiteral("2026-01-01T10:00:03Z"), a.id);

        f.vm->loadMessages(QStringLiteral("S1"));
        QCOMPARE(f.vm->sessionId(), QStringLiteral("S1"));
        // The epoch counts loads and is raised at once, before the background read ends.
        QCOMPARE(f.vm->loadEpoch(), 1u);
        QVERIFY(waitLoaded(*f.vm));
        QCOMPARE(f.ids(f.vm->messages()), (QStringList {QStringLiteral("m1"), QStringLiteral("m4")}));
        QCOMPARE(f.vm->messageIds(), (QSet<QString> {QStringLiteral("m1"), QStringLiteral("m4")}));
        QCOMPARE(f.vm->messageModel()->rowCount(), 2);
        QCOMPARE(
            f.vm->messageModel()->data(f.vm->messageModel()->index(1), ChatMessageListModel::ContentRole),
            QVariant(QStringLiteral("hi")));
        // Loading marks the session read; the time is stored in the background, so the check
        // polls.
        QTRY_VERIFY(f.storage.manager().sessions().getSession(QStringLiteral("S1"))->lastReadAt.has_value());
        QVERIFY(f.runner.calls().isEmpty()); // visible messages: no greeting
    }

    void switchingNeverShowsAnotherSessionsMessages()
    {
        ChatFixture f;
        f.addSession(QStringLiteral("S1"), {});
        f.addSession(QStringLiteral("S2"), {});
        for (int i = 0; i < 50; ++i)
            f.storage.addMessage(
                QStringLiteral("a%1").arg(i), QStringLiteral("S1"), MessageRole::User, QStringLiteral("x"));
        f.storage.addMessage(
            QStringLiteral("b"), QStringLiteral("S2"), MessageRole::User, QStringLiteral("y"));

        // Fifty S1 messages give the read that is about to be superseded enough rows to still be
        // under way.
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));
        QCOMPARE(f.vm->messages().size(), 50);

        // Another session empties the list at once; a reload of the shown one keeps it.
        f.vm->loadMessages(QStringLiteral("S1"));
        QCOMPARE(f.vm->messages().size(), 50);
        QSignalSpy loaded(f.vm.get(), &ChatViewModel::messagesLoaded);
        f.vm->loadMessages(QStringLiteral("S2"));
        // Opening S2 clears both the list and the id set at once, before its own read lands.
        QVERIFY(f.vm->messages().isEmpty());
        QVERIFY(f.vm->messageIds().isEmpty());
        QVERIFY(waitLoaded(*f.vm));
        // Leaves time for the superseded S1 read to land if it were going to.
        QTest::qWait(50);
        // The superseded S1 read never lands.
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(f.ids(f.vm->messages()), QStringList {QStringLiteral("b")});
    }

    void failedReadLeavesTheListEmptyWithAnError()
    {
        ChatFixture f;
        f.addSession(QStringLiteral("S1"), {});
        f.addSession(QStringLiteral("S2"), {});
        f.storage.addMessage(
            QStringLiteral("a"), QStringLiteral("S1"), MessageRole::User, QStringLiteral("x"));
        f.storage.addMessage(
            QStringLiteral("b"), QStringLiteral("S2"), MessageRole::User, QStringLiteral("y"));
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));
        QCOMPARE(f.vm->messages().size(), 1);

        // The message read needs the reactions table, so dropping it makes the S2 read fail.
        f.storage.db().execute(QStringLiteral("DROP TABLE reactions"));
        f.vm->loadMessages(QStringLiteral("S2"));
        QVERIFY(waitLoaded(*f.vm));
        QVERIFY(f.vm->messages().isEmpty());
        QVERIFY(f.vm->error().has_value());
        // The list stays empty, and the banner text starts with a fixed prefix followed by the
        // error.
        QVERIFY(f.vm->error()->startsWith(QStringLiteral("Failed to load messages: ")));
        QTest::qWait(20);
        // An empty list after a failed read does not trigger a greeting.
        QVERIFY(f.runner.calls().isEmpty());
        // The next load clears the banner.
        f.vm->loadMessages(QStringLiteral("S2"));
        QVERIFY(!f.vm->error());
    }

    void greetingPrompt_data()
    {
        // "system" follows the desktop language given in the second column; "ja" and "en" ignore
        // it.
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<bool>("japanese");
        QTest::newRow("ja") << "ja"
                            << "en" << true;
        QTest::newRow("en") << "en"
                            << "ja" << false;
        QTest::newRow("system on a Japanese desktop") << "system"
                                                      << "ja" << true;
        QTest::newRow("system on an English desktop") << "system"
                                                      << "en" << false;
    }

    void greetingPrompt()
    {
        QFETCH(QString, setting);
        QFETCH(QString, desktop);
        QFETCH(bool, japanese);
        ChatFixture f;
        f.systemLanguage = desktop;
        // The view model is rebuilt after the fixture's system language is set so its services see
        // the new desktop language.
        f.vm = std::make_unique<ChatViewModel>(f.services());
        const Agent facilitator = f.agent(QStringLiteral("F"));
        const Agent member = f.agent(QStringLiteral("M"));
        f.addSession(QStringLiteral("S1"), {facilitator, member}, facilitator.id);
        f.storage.manager().settings().set(QStringLiteral("ai.responseLanguage"), setting);
        // The facilitator has two replies queued, yet the list ends with a single message, the
        // first reply.
        f.runner.replies.insert(facilitator.id,
            {QStringLiteral("ようこそ"), QStringLiteral("（メモリー抽出のみを実行しました）")});

        f.vm->loadMessages(QStringLiteral("S1"));
        QTRY_COMPARE(f.vm->messages().size(), 1);
        QCOMPARE(f.vm->messages().first().content, QStringLiteral("ようこそ"));
        QTRY_VERIFY(!f.vm->isLoading());
        QCOMPARE(f.runner.calls().size(), 1);
        const QString prompt = f.runner.calls().first().prompt;
        // The tag carries the setting as stored, "system" included, not the language it resolves
        // to.
        QVERIFY(prompt.startsWith(QStringLiteral("[LANG:") + setting + QStringLiteral("]\n\n")));
        if (japanese) {
            QVERIFY(prompt.contains(QStringLiteral("セッション名: Title S1\n目的: ")));
            // Only NameM is listed as a member: the facilitator is left out of the list.
            QVERIFY(prompt.contains(QStringLiteral("\n参加メンバー: NameM\n\n")));
            QVERIFY(prompt.endsWith(QStringLiteral("- 必ず日本語で応答してください")));
        } else {
            QVERIFY(prompt.contains(QStringLiteral("Session name: Title S1\nPurpose: ")));
            QVERIFY(prompt.contains(QStringLiteral("\nMembers: NameM\n\n")));
            QVERIFY(prompt.endsWith(QStringLiteral("- You must respond in English")));
        }
    }

    void greetingNeedsAnActiveFacilitator()
    {
        ChatFixture f;
        const Agent facilitator = f.agent(QStringLiteral("F"));
        f.addSession(QStringLiteral("S1"), {facilitator}, facilitator.id);
        // The session's only message is a hidden reaction, so the list loads empty; the greeting
        // is still skipped because the facilitator is muted.
        f.storage.manager().sessions().setMuted(QStringLiteral("S1"), facilitator.id, true);
        f.storage.addMessage(
            QStringLiteral("hidden"), QStringLiteral("S1"), MessageRole::Reaction, QStringLiteral("👍"));
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));
        QTest::qWait(20);
        QVERIFY(f.runner.calls().isEmpty());
        QVERIFY(!f.vm->isLoading());
    }

    void greetingRunsOnceAndStaysInItsSession()
    {
        ChatFixture f;
        const Agent facilitator = f.agent(QStringLiteral("F"));
        f.addSession(QStringLiteral("S1"), {facilitator}, facilitator.id);
        f.addSession(QStringLiteral("S2"), {});
        f.storage.addMessage(
            QStringLiteral("b"), QStringLiteral("S2"), MessageRole::User, QStringLiteral("y"));
        f.runner.replies.insert(facilitator.id, {QStringLiteral("hello")});
        // Holding the runner keeps the greeting in flight while the session is left and opened
        // again.
        f.runner.setHeld(true);

        f.vm->loadMessages(QStringLiteral("S1"));
        QTRY_COMPARE(f.runner.calls().size(), 1);
        QVERIFY(f.vm->isLoading());
        // Two more visits while the greeting runs start no second turn, in this or another
        // chat state.
        ChatViewModel other(f.services());
        f.vm->loadMessages(QStringLiteral("S2"));
        other.loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));
        QVERIFY(waitLoaded(other));
        QTest::qWait(20);
        QCOMPARE(f.runner.calls().size(), 1);

        f.runner.release();
        // The greeting is stored under S1 once the runner is released.
        QTRY_COMPARE(f.storage.manager().messages().fetchMessages(QStringLiteral("S1")).size(), 1);
        // The reply belongs to the chat state that asked for it, which shows S2 now.
        QCOMPARE(f.ids(f.vm->messages()), QStringList {QStringLiteral("b")});
        // The second chat state read S1 before the greeting was stored, and the reply is not
        // pushed to it.
        QVERIFY(other.messages().isEmpty());
        other.loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(other));
        QCOMPARE(other.messages().size(), 1);
        QCOMPARE(f.ids(f.vm->messages()), QStringList {QStringLiteral("b")});
        // Loading stays on until the greeting ends, even after a switch away from S1.
        QVERIFY(!f.vm->isLoading());
    }

    void sendShowsEachReplyOnceThroughTheQueue()
    {
        ChatFixture f;
        const Agent a = f.agent(QStringLiteral("A"));
        const Session session = f.addSession(QStringLiteral("S1"), {a});
        f.storage.addMessage(
            QStringLiteral("old"), QStringLiteral("S1"), MessageRole::User, QStringLiteral("earlier"));
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));

        const Message reply
            = f.agentMessage(QStringLiteral("r1"), QStringLiteral("S1"), a.id, QStringLiteral("reply"));
        const Message late
            = f.agentMessage(QStringLiteral("r2"), QStringLiteral("S1"), a.id, QStringLiteral("late"));
        // r1 is reported twice, and after the send has returned r2 is reported twice more; each
        // must enter the list once.
        f.engine.scriptUserMessage({Step::reportUser(), Step::thinking(a.id, true), Step::report(reply),
            Step::report(reply, false, std::chrono::milliseconds(10)), Step::thinking(a.id, false),
            Step::returnHere(), Step::hold(), Step::report(late, true), Step::report(late, false)});
        QSignalSpy inserted(f.vm->messageModel(), &QAbstractItemModel::rowsInserted);

        runTask(f.vm->sendMessage(QStringLiteral("  hi  "), session, {}));
        QCOMPARE(f.engine.userMessageCalls().size(), 1);
        // The text reaches the engine as typed: blank-looking padding is not trimmed.
        QCOMPARE(f.engine.userMessageCalls().first().content, QStringLiteral("  hi  "));
        const QString userId = f.engine.userMessageCalls().first().userMessageId;
        QCOMPARE(
            f.ids(f.vm->messages()), (QStringList {QStringLiteral("old"), userId, QStringLiteral("r1")}));
        // Thinking and loading are both cleared by the end of the send.
        QVERIFY(f.vm->thinkingAgentIds().isEmpty());
        QVERIFY(!f.vm->isLoading());
        // The scroll trigger counts completed sends: one so far.
        QCOMPARE(f.vm->scrollTrigger(), 1);
        QCOMPARE(f.analyticsClient.events.size(), 1);
        // One analytics event per send, named "message.sent".
        QCOMPARE(f.analyticsClient.events.first().first, QStringLiteral("message.sent"));

        // A report after the send has ended, held until now (a fixed delay raced the send's end
        // on a loaded machine).
        f.engine.release();
        // Four rows: the earlier message, the user's message, r1 and r2.
        QTRY_COMPARE(f.vm->messages().size(), 4);
        QTest::qWait(30);
        QCOMPARE(f.ids(f.vm->messages()).last(), QStringLiteral("r2"));
        QCOMPARE(f.vm->messageModel()->rowCount(), 4);
        // Three inserts, one for each new row; the repeated reports add none.
        QCOMPARE(inserted.size(), 3);
    }

    // Between the user's message and the first thinking agent the facilitator routes: it is
    // shown as the one the chat waits on, unless the message names who answers.
    void theFacilitatorIsShownWhileItRoutes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withFacilitator");
        QTest::addColumn<bool>("routing");
        // Addressing the facilitator by name still routes through it; naming member B skips
        // routing, and without a facilitator nobody is shown.
        QTest::newRow("plain message") << QStringLiteral("hi") << true << true;
        QTest::newRow("facilitator addressed") << QStringLiteral("@ファシリテーター hi") << true << true;
        QTest::newRow("member named") << QStringLiteral("@NameB hi") << true << false;
        QTest::newRow("no facilitator") << QStringLiteral("hi") << false << false;
    }
    void theFacilitatorIsShownWhileItRoutes()
    {
        QFETCH(QString, text);
        QFETCH(bool, withFacilitator);
        QFETCH(bool, routing);
        ChatFixture f;
        const Agent a = f.agent(QStringLiteral("A"));
        const Agent b = f.agent(QStringLiteral("B"));
        const Session session = f.addSession(
            QStringLiteral("S1"), {a, b}, withFacilitator ? std::optional<QString>(a.id) : std::nullopt);
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));
        f.engine.scriptUserMessage({Step::reportUser(), Step::hold(), Step::thinking(b.id, true),
            Step::hold(), Step::thinking(b.id, false)});

        QCoro::Task<> send = f.vm->sendMessage(text, session, {});
        // The user's message shows while the engine waits at the first hold: the routing phase.
        QTRY_COMPARE(f.vm->messages().size(), 1);
        QCOMPARE(f.vm->queueTypingAgentId(), routing ? std::optional<QString>(a.id) : std::nullopt);
        f.engine.release();
        QTRY_VERIFY(f.vm->thinkingAgentIds().contains(b.id));
        // Once B starts thinking, the facilitator is no longer shown as the one the chat waits on.
        QVERIFY(!f.vm->queueTypingAgentId());
        f.engine.release();
        runTask(std::move(send));
        QVERIFY(!f.vm->queueTypingAgentId());
    }

    void aMessageThatCannotBeStoredComesBack()
    {
        ChatFixture f;
        const Session session = f.addSession(QStringLiteral("S1"), {});
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));
        QTemporaryDir dir;
        const QString notes = writeNotes(dir);
        QVERIFY(!notes.isEmpty());
        // The sent attachment refers to a file on disk; the later one carries its bytes in the
        // last field.
        const PendingAttachment sent {
            QStringLiteral("p1"), QStringLiteral("notes.txt"), notes, {}, {}};
        // Added to the composer while the message was on its way.
        const PendingAttachment later {
            QStringLiteral("p2"), QStringLiteral("Pasted Image.png"), {}, {}, QByteArray("png")};
        f.vm->setPendingAttachments({later});
        // Every later write to storage fails, so the user's message cannot be stored.
        f.storage.fillTheDisk();
        QSignalSpy returned(f.vm.get(), &ChatViewModel::draftReturned);

        // Long enough to need pages of its own.
        const QString text = QStringLiteral("長い報告です。").repeated(20000);
        runTask(f.vm->sendMessage(text, session, {sent}));
        // draftReturned hands back the session id and the full text so the composer can restore
        // them.
        QCOMPARE(returned.size(), 1);
        QCOMPARE(returned.first().at(0).toString(), QStringLiteral("S1"));
        QCOMPARE(returned.first().at(1).toString(), text);
        // The attachment sent comes back first, ahead of the one added meanwhile: p1, then p2.
        QCOMPARE(f.vm->pendingAttachments().size(), 2);
        QCOMPARE(f.vm->pendingAttachments().at(0).id, QStringLiteral("p1"));
        QCOMPARE(f.vm->pendingAttachments().at(1).id, QStringLiteral("p2"));
        QVERIFY(f.vm->error());
        QVERIFY2(
            f.vm->error()->contains(QLatin1String("database or disk is full")), qPrintable(*f.vm->error()));
        QVERIFY(f.vm->messages().isEmpty());
        QVERIFY(!f.vm->isLoading());
        // The copy stored for the message went with it.
        QVERIFY(QDir(f.attachments.baseDir()).entryList(QDir::Files).isEmpty());
    }

    void aRoutingFailureThatLeftTheTurnSilentShowsInTheBanner()
    {
        ChatFixture f;
        const Session session = f.addSession(QStringLiteral("S1"), {});
        f.addSession(QStringLiteral("S2"), {});
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));
        f.engine.nextRoutingFailure = QStringLiteral("Connection refused");
        runTask(f.vm->sendMessage(QStringLiteral("hi"), session, {}));
        QVERIFY(f.vm->error());
        // The banner ends with the routing failure's own text after a colon.
        QVERIFY(f.vm->error()->endsWith(QLatin1String(": Connection refused")));
        // The next send starts without it.
        runTask(f.vm->sendMessage(QStringLiteral("again"), session, {}));
        QCOMPARE(f.vm->error(), std::nullopt);

        // A session left meanwhile is not the one the banner speaks of.
        f.engine.nextRoutingFailure = QStringLiteral("Connection refused");
        f.engine.scriptUserMessage({Step::reportUser(), Step::hold()});
        QCoro::Task<> send = f.vm->sendMessage(QStringLiteral("third"), session, {});
        // S1 is left while the engine holds after reporting the user's message, so the failure
        // belongs to a session no longer shown.
        f.vm->loadMessages(QStringLiteral("S2"));
        QVERIFY(waitLoaded(*f.vm));
        f.engine.release();
        runTask(std::move(send));
        QCOMPARE(f.vm->error(), std::nullopt);
    }

    void blankTextWithoutAttachmentsDoesNothing()
    {
        ChatFixture f;
        const Session session = f.addSession(QStringLiteral("S1"), {});
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));
        // A space, a newline and an ideographic space (U+3000) all count as blank, so nothing is
        // sent and no event is tracked.
        runTask(f.vm->sendMessage(QStringLiteral(" \n\u3000"), session, {}));
        QVERIFY(f.engine.userMessageCalls().isEmpty());
        QVERIFY(f.analyticsClient.events.isEmpty());
        QVERIFY(!f.vm->isLoading());
    }

    void lateReportsOfAnotherSessionAreDropped()
    {
        ChatFixture f;
        const Agent a = f.agent(QStringLiteral("A"));
        const Session s1 = f.addSession(QStringLiteral("S1"), {a});
        f.addSession(QStringLiteral("S2"), {a});
        f.storage.addMessage(
            QStringLiteral("b"), QStringLiteral("S2"), MessageRole::User, QStringLiteral("y"));
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));

        const Message reply
            = f.agentMessage(QStringLiteral("r1"), QStringLiteral("S1"), a.id, QStringLiteral("reply"));
        // The engine holds after the user's message, so the rest of the turn is reported after the
        // switch to S2.
        f.engine.scriptUserMessage({Step::reportUser(), Step::hold(), Step::thinking(a.id, true),
            Step::report(reply), Step::thinking(a.id, false), Step::reactionsChanged()});
        QCoro::Task<> send = f.vm->sendMessage(QStringLiteral("hi"), s1, {});
        QTRY_COMPARE(f.vm->messages().size(), 1);
        f.vm->loadMessages(QStringLiteral("S2"));
        QVERIFY(waitLoaded(*f.vm));
        QSignalSpy thinking(f.vm.get(), &ChatViewModel::thinkingAgentIdsChanged);
        f.engine.release();
        runTask(std::move(send));
        QTest::qWait(30);
        // S2's list keeps only its own message: the S1 reply is not added.
        QCOMPARE(f.ids(f.vm->messages()), QStringList {QStringLiteral("b")});
        QVERIFY(f.vm->thinkingAgentIds().isEmpty());
        QCOMPARE(thinking.size(), 0); // the old turn's start was ignored
        // No scroll either, since the send's session is no longer shown.
        QCOMPARE(f.vm->scrollTrigger(), 0);

        // Reopening S1 shows everything from the database.
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));
        // Two rows from storage: the user's message and r1.
        QCOMPARE(f.vm->messages().size(), 2);
    }

    void reportsAfterTheViewModelIsGoneAreHarmless()
    {
        ChatFixture f;
        const Agent a = f.agent(QStringLiteral("A"));
        const Session s1 = f.addSession(QStringLiteral("S1"), {a});
        f.vm->loadMessages(QStringLiteral("S1"));
        f.engine.scriptUserMessage({Step::reportUser(), Step::hold(), Step::thinking(a.id, true),
            Step::report(
                f.agentMessage(QStringLiteral("r1"), QStringLiteral("S1"), a.id, QStringLiteral("x"))),
            Step::thinking(a.id, false), Step::reactionsChanged()});
        QCoro::Task<> send = f.vm->sendMessage(QStringLiteral("hi"), s1, {});
        QTest::qWait(20);
        // The view model is destroyed while the engine holds, so the remaining reports find no
        // receiver.
        f.vm.reset();
        f.engine.release();
        runTask(std::move(send));
        f.engine.waitForIdle();
        QTest::qWait(30); // the posted reports run and find nothing
        // Both the user's message and r1 are still stored.
        QCOMPARE(f.storage.manager().messages().fetchMessages(QStringLiteral("S1")).size(), 2);
    }

    void attachmentsAreLinkedOnceEvenWhenTheReportIsLateOrRepeated_data()
    {
        QTest::addColumn<bool>("switchFirst");
        QTest::newRow("shown twice") << false;
        QTest::newRow("reported after a switch") << true;
    }

    void attachmentsAreLinkedOnceEvenWhenTheReportIsLateOrRepeated()
    {
        QFETCH(bool, switchFirst);
        ChatFixture f;
        const Session s1 = f.addSession(QStringLiteral("S1"), {});
        f.addSession(QStringLiteral("S2"), {});
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));
        QTemporaryDir dir;
        const QString notes = writeNotes(dir);
        QVERIFY(!notes.isEmpty());
        // Three candidates: a path to a file that does not exist, a real file, and one with
        // neither path nor bytes.
        PendingAttachment missing {QStringLiteral("p1"), QStringLiteral("gone.txt"),
            dir.filePath(QStringLiteral("gone.txt")), {}, {}};
        PendingAttachment present {
            QStringLiteral("p2"), QStringLiteral("notes.txt"), notes, {}, {}};
        PendingAttachment empty {QStringLiteral("p3"), QStringLiteral("nothing"), {}, {}, {}};

        f.engine.scriptUserMessage(
            {Step::hold(), Step::reportUser(), Step::reportUser(std::chrono::milliseconds(5))});
        QCoro::Task<> send = f.vm->sendMessage(QString(), s1, {missing, present, empty});
        QTRY_COMPARE(f.engine.userMessageCalls().size(), 1);
        // Only the file that exists reaches the engine; the other two are dropped.
        QCOMPARE(f.engine.userMessageCalls().first().attachmentPaths.size(), 1);
        if (switchFirst) {
            f.vm->loadMessages(QStringLiteral("S2"));
            QVERIFY(waitLoaded(*f.vm));
        }
        f.engine.release();
        runTask(std::move(send));
        f.engine.waitForIdle();
        QTest::qWait(20);
        const QString userId = f.engine.userMessageCalls().first().userMessageId;
        // One link row and one stored copy, whether the report came twice or after a switch.
        QCOMPARE(attachmentRows(f, userId), 1);
        QCOMPARE(QDir(f.attachments.baseDir()).entryList(QDir::Files).size(), 1);
        if (!switchFirst) {
            QCOMPARE(f.vm->messages().size(), 1);
            // When the session is still shown, the one row carries notes.txt as its only
            // attachment.
            QCOMPARE(f.vm->messages().first().attachments.size(), 1);
            QCOMPARE(f.vm->messages().first().attachments.first().fileName, QStringLiteral("notes.txt"));
        } else {
            QVERIFY(f.vm->messages().isEmpty());
        }
    }

    void clearCommand_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isCommand");
        // Leading spaces and tabs before "/clear" and text after it still count; "/clear" on a
        // later line does not.
        QTest::newRow("plain") << "/clear" << true;
        QTest::newRow("spaces and more text") << " \t/clear all" << true;
        QTest::newRow("second line") << "\n/clear" << false;
    }

    void clearCommand()
    {
        QFETCH(QString, text);
        QFETCH(bool, isCommand);
        ChatFixture f;
        const Session s1 = f.addSession(QStringLiteral("S1"), {});
        f.storage.addMessage(
            QStringLiteral("old"), QStringLiteral("S1"), MessageRole::User, QStringLiteral("x"));
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));
        QSignalSpy resets(f.vm->messageModel(), &QAbstractItemModel::modelReset);
        runTask(f.vm->sendMessage(text, s1, {}));
        // A clear raises the load epoch to 2 and resets the model once; a plain send does neither.
        QCOMPARE(f.vm->loadEpoch(), isCommand ? 2u : 1u);
        QCOMPARE(resets.size(), isCommand ? 1 : 0);
        // The closing reload brings the stored history back either way.
        QCOMPARE(f.vm->messages().size(), 2);
    }

    // The safety net reads only what was stored since the list was last complete; whatever
    // happened during the send, the list ends as the whole-session read would leave it.
    void safetyNetEndsLikeTheWholeSessionRead_data()
    {
        QTest::addColumn<QString>("sendCase");
        QTest::newRow("replies reported") << "reported";
        QTest::newRow("reply missed by the callbacks") << "missed";
        QTest::newRow("reply stored with an older time") << "backdated";
        QTest::newRow("epoch moved by a reload") << "reload";
        QTest::newRow("/clear") << "clear";
        QTest::newRow("another session opened meanwhile") << "switch";
        QTest::newRow("two sends in a row") << "twice";
    }

    void safetyNetEndsLikeTheWholeSessionRead()
    {
        QFETCH(QString, sendCase);
        ChatFixture f;
        const Agent a = f.agent(QStringLiteral("A"));
        const Session s1 = f.addSession(QStringLiteral("S1"), {a});
        f.addSession(QStringLiteral("S2"), {a});
        // Thirty older rows alternate user and agent one second apart, followed by a hidden
        // reaction.
        for (int i = 0; i < 30; ++i)
            f.storage.addMessage(QStringLiteral("old%1").arg(i), QStringLiteral("S1"),
                i % 2 ? MessageRole::Agent : MessageRole::User, QStringLiteral("x"),
                QStringLiteral("2026-01-01T10:00:%1Z").arg(i, 2, 10, QLatin1Char('0')), a.id);
        f.storage.addMessage(QStringLiteral("hiddenOld"), QStringLiteral("S1"), MessageRole::Reaction,
            QStringLiteral("👍"), QStringLiteral("2026-01-01T10:00:40Z"), a.id);
        f.storage.addMessage(
            QStringLiteral("b"), QStringLiteral("S2"), MessageRole::User, QStringLiteral("y"));
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));

        const Message r1 = f.agentMessage(QStringLiteral("r1"), QStringLiteral("S1"), a.id, QStringLiteral("one"));
        Message r2 = f.agentMessage(QStringLiteral("r2"), QStringLiteral("S1"), a.id, QStringLiteral("two"));
        const Message hidden = f.agentMessage(QStringLiteral("route"), QStringLiteral("S1"), a.id,
            QStringLiteral("{\"action\": \"x\", \"assignees\": []}"));
        // r1 is reported, while the hidden routing message is only stored, never reported.
        QList<Step> script {Step::reportUser(), Step::report(r1), Step::storeOnly(hidden)};
        if (sendCase == QLatin1String("backdated"))
            r2.createdAt = QStringLiteral("2025-12-31T00:00:00Z");
        // In these two cases the script holds after the first reports so a reload or switch can
        // happen mid-send, and r2 is reported late, after being stored.
        const bool interrupt = sendCase == QLatin1String("reload") || sendCase == QLatin1String("switch");
        if (interrupt)
            script.append(Step::hold());
        // Only the "reported" case reports r2; every other case leaves it to the read at the end
        // of the send.
        script.append(sendCase == QLatin1String("reported") ? Step::report(r2) : Step::storeOnly(r2));
        if (interrupt)
            script.append(Step::report(r2, false));
        f.engine.scriptUserMessage(script);

        const QString text = sendCase == QLatin1String("clear") ? QStringLiteral("/clear") : QStringLiteral("hi");
        QCoro::Task<> send = f.vm->sendMessage(text, s1, {});
        if (interrupt) {
            // Two reports, the user's message and r1, come before the hold.
            QTRY_COMPARE(f.engine.reportsMade(), 2);
            f.vm->loadMessages(sendCase == QLatin1String("reload") ? QStringLiteral("S1") : QStringLiteral("S2"));
            QVERIFY(waitLoaded(*f.vm));
            f.engine.release();
        }
        runTask(std::move(send));
        if (sendCase == QLatin1String("twice")) {
            f.engine.scriptUserMessage({Step::reportUser(),
                Step::storeOnly(f.agentMessage(QStringLiteral("r3"), QStringLiteral("S1"), a.id, QStringLiteral("3")))});
            runTask(f.vm->sendMessage(QStringLiteral("again"), s1, {}));
        }
        f.engine.waitForIdle();
        QTest::qWait(20);

        const QString shown = sendCase == QLatin1String("switch") ? QStringLiteral("S2") : QStringLiteral("S1");
        QStringList whole;
        for (const Message &message : f.storage.manager().messages().fetchMessages(shown))
            if (!MessageVisibility::isHidden(message))
                whole.append(message.id);
        const QStringList ids = f.ids(f.vm->messages());
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()), QSet<QString>(whole.begin(), whole.end()));
        // Equal sets and equal sizes together mean every message shows exactly once.
        QCOMPARE(ids.size(), whole.size()); // each once
        QVERIFY(f.vm->displayQueue().isEmpty());
        // The trigger counts sends that ended with their session shown: none after the switch, two
        // for the double send, otherwise one.
        QCOMPARE(f.vm->scrollTrigger(), sendCase == QLatin1String("switch") ? 0 : sendCase == QLatin1String("twice") ? 2 : 1);
        if (sendCase != QLatin1String("switch")) {
            // Stored after the send began, the replies follow the older history.
            QVERIFY(ids.indexOf(QStringLiteral("r2")) > ids.indexOf(QStringLiteral("old29")));
        }
    }

    void repliesQueuedTogetherEnterTogetherAndStopFlushesThem()
    {
        ChatFixture f;
        const Agent a = f.agent(QStringLiteral("A"));
        const Session s1 = f.addSession(QStringLiteral("S1"), {a});
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));
        // The engine reports the three replies in one go, so every report is scheduled before
        // the drain can run.
        QList<Step> script {Step::reportUser(), Step::hold()};
        for (int i = 0; i < 3; ++i)
            script.append(Step::report(f.agentMessage(
                QStringLiteral("r%1").arg(i), QStringLiteral("S1"), a.id, QStringLiteral("x"))));
        f.engine.scriptUserMessage(script);
        QSignalSpy inserted(f.vm->messageModel(), &QAbstractItemModel::rowsInserted);
        QCoro::Task<> send = f.vm->sendMessage(QStringLiteral("go"), s1, {});
        QTRY_COMPARE(f.vm->messages().size(), 1);
        f.engine.release();
        QTRY_COMPARE(f.engine.reportsMade(), 4);
        runTask(std::move(send));
        QCOMPARE(f.vm->messages().size(), 4);
        // The user's message directly, the three replies in one move, in order.
        QCOMPARE(inserted.size(), 2);
        // rowsInserted passes parent, first and last; a difference of 2 means the three replies
        // went in with one insert.
        QCOMPARE(inserted.at(1).at(2).toInt() - inserted.at(1).at(1).toInt(), 2);
        QCOMPARE(f.ids(f.vm->messages()).mid(1),
            (QStringList {QStringLiteral("r0"), QStringLiteral("r1"), QStringLiteral("r2")}));

        // Stopping while replies wait shows them at once.
        QList<Step> second {Step::reportUser(), Step::thinking(a.id, true), Step::hold()};
        for (int i = 3; i < 5; ++i)
            second.append(Step::report(f.agentMessage(
                QStringLiteral("r%1").arg(i), QStringLiteral("S1"), a.id, QStringLiteral("x"))));
        f.engine.scriptUserMessage(second);
        // Stops the session once two replies wait in the queue, before they are shown.
        connect(f.vm.get(), &ChatViewModel::displayQueueChanged, f.vm.get(), [&f] {
            if (f.vm->displayQueue().size() == 2)
                f.vm->stopSessionAgents();
        });
        send = f.vm->sendMessage(QStringLiteral("again"), s1, {});
        QTRY_COMPARE(f.vm->thinkingAgentIds().size(), 1);
        f.engine.release();
        // Seven reports: four from the first send, then the user's message, r3 and r4.
        QTRY_COMPARE(f.engine.reportsMade(), 7);
        runTask(std::move(send));
        // Rows 0 to 3 are the first send's, row 4 the second user message, and r3 and r4 follow in
        // order.
        QCOMPARE(f.ids(f.vm->messages()).mid(5), (QStringList {QStringLiteral("r3"), QStringLiteral("r4")}));
        QVERIFY(f.vm->displayQueue().isEmpty());
        QVERIFY(f.vm->thinkingAgentIds().isEmpty());
        // The engine is stopped once, for S1 only.
        QCOMPARE(f.engine.stopCalls(), (QList<std::optional<QString>> {QStringLiteral("S1")}));
    }

    void stoppingWithoutASessionDoesNothing()
    {
        ChatFixture f;
        QSignalSpy thinking(f.vm.get(), &ChatViewModel::thinkingAgentIdsChanged);
        // With no session loaded, stopping the session's agents neither calls the engine nor emits
        // a thinking change.
        f.vm->stopSessionAgents();
        QVERIFY(f.engine.stopCalls().isEmpty());
        QCOMPARE(thinking.size(), 0);
        f.vm->stopAllAgents();
        // Stopping all agents calls the engine with no session, which stands for every session.
        QCOMPARE(f.engine.stopCalls(), (QList<std::optional<QString>> {std::nullopt}));
    }

    void addingAMemberAnnouncesItAndAsksForComments()
    {
        ChatFixture f;
        const Agent a = f.agent(QStringLiteral("A"));
        const Agent b = f.agent(QStringLiteral("B"));
        f.addSession(QStringLiteral("S1"), {a});
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));

        runTask(f.vm->addAgent(b));
        // The list was empty, so the join notice is the first row, with the System role and no
        // agent.
        QCOMPARE(f.vm->messages().first().content, QStringLiteral("NameB がセッションに参加しました"));
        QCOMPARE(f.vm->messages().first().role, MessageRole::System);
        QVERIFY(!f.vm->messages().first().agentId);
        QCOMPARE(f.engine.executeAgentsCalls().size(), 1);
        const auto call = f.engine.executeAgentsCalls().first();
        QCOMPARE(call.prompt, QStringLiteral("NameB  has 参加 the session. Give a brief one-line comment."));
        // The members' comments are triggered by the stored notice.
        QCOMPARE(call.triggerMessageId, f.vm->messages().first().id);
        QCOMPARE(call.agents.size(), 2);
        // Three rows: the notice and one comment from each of the two members.
        QTRY_COMPARE(f.vm->messages().size(), 3);
        QTRY_VERIFY(f.vm->thinkingAgentIds().isEmpty());
        QCOMPARE(f.runner.notesFileSessions(), QStringList {QStringLiteral("S1")});
        QCOMPARE(f.storage.manager().messages().fetchMessages(QStringLiteral("S1")).size(), 3);
    }

    void messagesArrivingDuringALoadStayOnceAfterIt()
    {
        ChatFixture f;
        const Agent a = f.agent(QStringLiteral("A"));
        const Agent b = f.agent(QStringLiteral("B"));
        f.addSession(QStringLiteral("S1"), {a});
        for (int i = 0; i < 200; ++i)
            f.storage.addMessage(
                QStringLiteral("m%1").arg(i), QStringLiteral("S1"), MessageRole::User, QStringLiteral("x"));
        // Two hundred rows keep the read under way while the notice is added.
        f.vm->loadMessages(QStringLiteral("S1"));
        // The notice enters the list while the read is under way.
        QCoro::Task<> add = f.vm->addAgent(b);
        QVERIFY(f.vm->isReadingMessages());
        // The notice enters the list at once, before the read has landed.
        const QString noticeId = f.vm->messages().last().id;
        QVERIFY(waitLoaded(*f.vm));
        // The stored history first, then what arrived, once (a quick comment may be among them).
        QVERIFY(f.vm->messages().size() >= 201);
        QCOMPARE(f.ids(f.vm->messages()).count(noticeId), 1);
        // After the read, the 200 stored rows come first and the notice follows at index 200,
        // once.
        QCOMPARE(f.vm->messages().at(200).id, noticeId);
        runTask(std::move(add));

        // 203 rows: the 200 messages, the notice and the two members' comments.
        QTRY_COMPARE(f.vm->messages().size(), 203); // the two members' comments
        const QStringList ids = f.ids(f.vm->messages());
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 203);
    }

    void commentsOfASessionNoLongerShownAreDropped()
    {
        ChatFixture f;
        const Agent a = f.agent(QStringLiteral("A"));
        const Agent b = f.agent(QStringLiteral("B"));
        f.addSession(QStringLiteral("S1"), {a});
        f.addSession(QStringLiteral("S2"), {a});
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));
        // The engine holds the members' comments until released, so they arrive after the switch.
        f.engine.holdComments = true;
        QCoro::Task<> add = f.vm->addAgent(b);
        QTRY_COMPARE(f.engine.executeAgentsCalls().size(), 1);
        f.vm->loadMessages(QStringLiteral("S2"));
        QVERIFY(waitLoaded(*f.vm));
        QSignalSpy thinking(f.vm.get(), &ChatViewModel::thinkingAgentIdsChanged);
        f.engine.release();
        runTask(std::move(add));
        f.engine.waitForIdle();
        QTest::qWait(30);
        QVERIFY(f.vm->messages().isEmpty());
        // S2 stays empty and no thinking change is emitted for S1's comments.
        QCOMPARE(thinking.size(), 0);
        // The comments were saved under S1 all the same.
        QCOMPARE(f.storage.manager().messages().fetchMessages(QStringLiteral("S1")).size(), 3);
    }

    // The change is stored and announced before the other members comment on it.
    void membershipChangesAreStoredBeforeTheComments_data()
    {
        QTest::addColumn<bool>("joining");
        QTest::newRow("joining") << true;
        QTest::newRow("leaving") << false;
    }
    void membershipChangesAreStoredBeforeTheComments()
    {
        QFETCH(bool, joining);
        ChatFixture f;
        const Agent a = f.agent(QStringLiteral("A"));
        const Agent b = f.agent(QStringLiteral("B"));
        const Session session
            = f.addSession(QStringLiteral("S1"), joining ? QList<Agent> {a} : QList<Agent> {a, b});
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));
        QSignalSpy announced(f.vm.get(), &ChatViewModel::membersChanged);
        f.engine.holdComments = true;

        QCoro::Task<> change = joining ? f.vm->addAgent(b) : f.vm->removeAgent(b, session);
        QTRY_COMPARE(f.engine.executeAgentsCalls().size(), 1);
        // membersChanged fires once, with the session id, before any comment is released.
        QCOMPARE(announced.size(), 1);
        QCOMPARE(announced.first().first().toString(), QStringLiteral("S1"));
        const QList<Agent> members = f.storage.manager().sessions().getSession(QStringLiteral("S1"))->agents;
        // The membership is already stored when the comments are asked for.
        QCOMPARE(members.size(), joining ? 2 : 1);
        // The one who leaves does not comment.
        QCOMPARE(f.engine.executeAgentsCalls().first().agents.size(), joining ? 2 : 1);

        f.engine.release();
        runTask(std::move(change));
        // Finishing the change announces nothing more.
        QCOMPARE(announced.size(), 1);
    }

    void theLastMemberLeavesWithoutComments()
    {
        ChatFixture f;
        const Agent a = f.agent(QStringLiteral("A"));
        const Session session = f.addSession(QStringLiteral("S1"), {a});
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));
        runTask(f.vm->removeAgent(a, session));
        // With no member left there is nobody to comment, so the engine is not asked.
        QVERIFY(f.engine.executeAgentsCalls().isEmpty());
        QCOMPARE(f.vm->messages().first().content, QStringLiteral("NameA がセッションから退出しました"));
        QVERIFY(f.storage.manager().sessions().getSession(QStringLiteral("S1"))->agents.isEmpty());
    }

    void deleteAndReactionsKeepTheModelInStep()
    {
        ChatFixture f;
        f.addSession(QStringLiteral("S1"), {});
        for (int i = 0; i < 3; ++i)
            f.storage.addMessage(
                QStringLiteral("m%1").arg(i), QStringLiteral("S1"), MessageRole::User, QStringLiteral("x"));
        f.vm->loadMessages(QStringLiteral("S1"));
        QVERIFY(waitLoaded(*f.vm));
        QSignalSpy removed(f.vm->messageModel(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(f.vm->messageModel(), &QAbstractItemModel::dataChanged);

        f.vm->deleteMessage(QStringLiteral("m1"));
        // Deleting removes the row from the model and the message from storage.
        QCOMPARE(removed.size(), 1);
        QCOMPARE(f.ids(f.vm->messages()), (QStringList {QStringLiteral("m0"), QStringLiteral("m2")}));
        QCOMPARE(f.storage.manager().messages().fetchMessages(QStringLiteral("S1")).size(), 2);
        // The deleted id stays in the id set.
        QVERIFY(f.vm->messageIds().contains(QStringLiteral("m1")));

        f.vm->toggleReaction(QStringLiteral("m2"), QStringLiteral("👍"));
        QCOMPARE(f.vm->messages().at(1).reactions.size(), 1);
        f.vm->toggleReaction(QStringLiteral("m2"), QStringLiteral("❤️"));
        // A second emoji replaces the first rather than adding to it, and toggling the same emoji
        // again removes it.
        QCOMPARE(f.vm->messages().at(1).reactions.first().emoji, QStringLiteral("❤️"));
        f.vm->toggleReaction(QStringLiteral("m2"), QStringLiteral("❤️"));
        QVERIFY(f.vm->messages().at(1).reactions.isEmpty());
        // One dataChanged for each toggle.
        QCOMPARE(changed.size(), 3);

        // A reaction stored behind the view's back shows after a reload; nothing else changes.
        f.storage.manager().reactions().toggleUserReaction(QStringLiteral("m0"), QStringLiteral("👍"));
        f.vm->reloadReactions();
        QCOMPARE(f.vm->messages().at(0).reactions.size(), 1);
        // Only a reload that finds a changed reaction updates the row; the second reload finds
        // none and emits nothing.
        QCOMPARE(changed.size(), 4);
        f.vm->reloadReactions();
        QCOMPARE(changed.size(), 4);
    }

    void agentName()
    {
        ChatFixture f;
        const Agent a = f.agent(QStringLiteral("A"));
        const Session session = f.addSession(QStringLiteral("S1"), {a});
        QCOMPARE(ChatViewModel::agentName(a.id, session), QStringLiteral("NameA"));
        // An unknown id, a missing id or a missing session all give "Unknown".
        QCOMPARE(ChatViewModel::agentName(QStringLiteral("gone"), session), QStringLiteral("Unknown"));
        QCOMPARE(ChatViewModel::agentName(std::nullopt, session), QStringLiteral("Unknown"));
        QCOMPARE(ChatViewModel::agentName(a.id, std::nullopt), QStringLiteral("Unknown"));
    }
};

QTEST_GUILESS_MAIN(TestChatViewModel)
#include "tst_ChatViewModel.moc"
