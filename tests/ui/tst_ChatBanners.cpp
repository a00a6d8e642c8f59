/*
 * Tests for the chat column's banners. ChatResumeBanner waits for the conversation to sit idle,
 * then offers a button that asks the session's facilitator to resume it; ChatErrorBanner shows the
 * view model's error until dismissed. ResumeScreen stores messages for session S1 and loads them
 * into the fixture's ChatViewModel. Only then does it build the banner in a shown column, with a
 * ManualScheduler so that a wait ends only when the test runs it. Tests drive the banner through
 * the composer, setSession, resetForSession, message edits and the fake engine and runner, then
 * check isWaiting, showResumeButton, isVisible and the pending waits.
 */
#include "app/ChatFixture.h"
#include "common/Detach.h"
#include "ui/ChatViewFakes.h"
#include "ui/chat/ChatErrorBanner.h"
#include "ui/chat/ChatResumeBanner.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

using namespace std::chrono_literals;

// A resume banner in a shown column over the chat fixture's view model, showing session "S1"
// with `messages` stored messages. Member A is the facilitator, B an ordinary member.
struct ResumeScreen
{
    ResumeScreen(ChatFixture &f, int messages)
        : critic(f.agent(QStringLiteral("A")))
        , writer(f.agent(QStringLiteral("B")))
    {
        // The third argument, critic's id, makes A the facilitator. Message ids run M0, M1 and so
        // on, and the index fills the last digit of the seconds, so times stay well formed and a
        // second apart for up to ten messages.
        session = f.addSession(QStringLiteral("S1"), {critic, writer}, critic.id);
        for (int i = 0; i < messages; ++i)
            f.storage.addMessage(QStringLiteral("M%1").arg(i), session.id, MessageRole::User,
                QStringLiteral("hello %1").arg(i), QStringLiteral("2026-01-01T10:00:0%1Z").arg(i));
        chat = f.vm.get();
        // The spy is made before loadMessages so that a signal emitted during the call is not
        // missed; the test waits, up to five seconds, only if nothing has come yet.
        QSignalSpy loaded(chat, &ChatViewModel::messagesLoaded);
        chat->loadMessages(session.id);
        if (loaded.isEmpty())
            loaded.wait(5000);
        // Built after the load: the banner sees only what changes from here on.
        banner = new ChatResumeBanner(*chat, scheduler, session, &column);
        auto *layout = new QVBoxLayout(&column);
        // The stretch pushes the banner to the bottom of the column, and showing the column lets
        // isVisible reflect the banner's own state.
        layout->addStretch(1);
        layout->addWidget(banner);
        column.resize(600, 200);
        column.show();
    }

    // The composer typed into and emptied again: a change of an observed value.
    void touchComposer()
    {
        // Going non-empty and then empty is a change, and it ends with the field empty, the state
        // in which a wait is armed.
        banner->setComposerEmpty(false);
        banner->setComposerEmpty(true);
    }

    Agent critic;
    Agent writer;
    Session session;
    ChatViewModel *chat = nullptr;
    // Records each delayed task the banner schedules in pending, with its delay; a task runs only
    // when the test calls runNext.
    ManualScheduler scheduler;
    // Declared after scheduler, so the column, and the banner it owns, is destroyed while
    // scheduler still exists.
    QWidget column;
    ChatResumeBanner *banner = nullptr;
};

} // namespace

class TestChatBanners : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theButtonAppearsAfterThirtyIdleSeconds()
    {
        ChatFixture f;
        ResumeScreen s(f, 3);
        // Opening the screen arms nothing by itself.
        QVERIFY(!s.banner->isWaiting());
        QVERIFY(s.scheduler.pending.isEmpty());

        s.touchComposer();
        QVERIFY(s.banner->isWaiting());
        QCOMPARE(s.scheduler.pending.size(), 1);
        // The first wait is 30000 ms, and the banner stays hidden until it ends.
        QCOMPARE(s.scheduler.pending.last().delay, 30000ms);
        QVERIFY(!s.banner->isVisible());

        s.scheduler.runNext();
        QVERIFY(s.banner->showResumeButton());
        // QTRY_ is used because the banner may become visible only after the event loop runs.
        QTRY_VERIFY(s.banner->isVisible());
        // The tooltip names the facilitator by the name the fixture gives agent A.
        QCOMPARE(s.banner->button()->toolTip(), QStringLiteral("NameA が司会として議論を再開します"));
        QVERIFY(s.banner->findChild<QLabel *>(QStringLiteral("chatResumeText")));
        QCOMPARE(s.banner->findChild<QLabel *>(QStringLiteral("chatResumeText"))->text(),
            QStringLiteral("議論を続ける"));

        // Another idle change (a message deleted) re-arms the wait and leaves the button shown.
        s.chat->deleteMessage(QStringLiteral("M0"));
        QCOMPARE(s.chat->messages().size(), 2);
        QVERIFY(s.banner->isWaiting());
        QCOMPARE(s.scheduler.pending.size(), 1);
        QVERIFY(s.banner->showResumeButton());
        QVERIFY(s.banner->isVisible());
    }

    void typingHidesTheButtonAndACancelledWaitEndsSilently()
    {
        ChatFixture f;
        ResumeScreen s(f, 3);
        s.touchComposer();
        s.scheduler.runNext();
        QTRY_VERIFY(s.banner->isVisible());

        // One character hides it; emptying the field, with nothing going on, arms a new wait.
        s.banner->setComposerEmpty(false);
        QVERIFY(!s.banner->showResumeButton());
        QVERIFY(!s.banner->isWaiting());
        QTRY_VERIFY(!s.banner->isVisible());
        s.banner->setComposerEmpty(true);
        QVERIFY(s.banner->isWaiting());

        // Cancelled by typing again: the end of that wait shows nothing.
        s.banner->setComposerEmpty(false);
        // The cancelled wait is still queued in the scheduler; running it must leave the button
        // off.
        QCOMPARE(s.scheduler.pending.size(), 1);
        s.scheduler.runNext();
        QVERIFY(!s.banner->showResumeButton());
        QVERIFY(!s.banner->isVisible());
    }

    // The wait arms only when the facilitator is available, meaning flagged, not muted and not on
    // vacation, and the session has at least one message.
    void noFacilitatorOrNoMessagesNeverArmsTheWait_data()
    {
        QTest::addColumn<QString>("facilitator");
        QTest::addColumn<int>("messages");
        QTest::addColumn<bool>("arms");
        QTest::newRow("available facilitator") << QStringLiteral("available") << 2 << true;
        QTest::newRow("facilitator muted") << QStringLiteral("muted") << 2 << false;
        QTest::newRow("facilitator on vacation") << QStringLiteral("vacation") << 2 << false;
        QTest::newRow("no facilitator") << QStringLiteral("none") << 2 << false;
        QTest::newRow("no messages") << QStringLiteral("available") << 0 << false;
    }

    void noFacilitatorOrNoMessagesNeverArmsTheWait()
    {
        QFETCH(QString, facilitator);
        QFETCH(int, messages);
        QFETCH(bool, arms);
        ChatFixture f;
        ResumeScreen s(f, messages);
        // Edits a copy of agents[0], taken here to be A, the facilitator, and hands it to the
        // banner through setSession.
        Session session = s.session;
        if (facilitator == QStringLiteral("muted"))
            session.agents[0].isMuted = true;
        else if (facilitator == QStringLiteral("vacation"))
            session.agents[0].isOnVacation = true;
        else if (facilitator == QStringLiteral("none"))
            session.agents[0].isFacilitator = false;
        s.banner->setSession(session);

        s.touchComposer();
        QCOMPARE(s.banner->isWaiting(), arms);
        QCOMPARE(s.scheduler.pending.size(), arms ? 1 : 0);
    }

    void aShownButtonStaysInvisibleWhileNoFacilitatorIsAvailable()
    {
        ChatFixture f;
        ResumeScreen s(f, 2);
        s.touchComposer();
        s.scheduler.runNext();
        QTRY_VERIFY(s.banner->isVisible());

        // A muted facilitator keeps showResumeButton true but hides the banner; restoring the
        // session shows it again, so visibility needs both.
        Session muted = s.session;
        muted.agents[0].isMuted = true;
        s.banner->setSession(muted);
        QVERIFY(s.banner->showResumeButton());
        QVERIFY(!s.banner->isVisible());
        s.banner->setSession(s.session);
        QVERIFY(s.banner->isVisible());
    }

    void aBusyConversationHidesTheButtonAndIdleArmsItAgain()
    {
        ChatFixture f;
        ResumeScreen s(f, 2);
        s.touchComposer();
        s.scheduler.runNext();
        QTRY_VERIFY(s.banner->isVisible());

        // The user sends; B thinks until the engine is released.
        using Step = FakeChatEngine::Step;
        // The script reports the user's message, marks B thinking, holds until release, reports
        // B's reply, then clears B's thinking.
        f.engine.scriptUserMessage({Step::reportUser(), Step::thinking(s.writer.id, true), Step::hold(),
            Step::report(
                f.agentMessage(QStringLiteral("R1"), s.session.id, s.writer.id, QStringLiteral("返信"))),
            Step::thinking(s.writer.id, false)});
        QCoro::Task<> send = s.chat->sendMessage(QStringLiteral("質問"), s.session, {});
        // detach runs the send coroutine without awaiting it, so the test can watch the busy state
        // while the engine is held.
        detach(std::move(send), lcChatVM(), QStringLiteral("send"));
        QVERIFY(s.banner->isConversationBusy());
        QVERIFY(!s.banner->showResumeButton());
        QVERIFY(!s.banner->isWaiting());
        QTRY_VERIFY(!s.banner->isVisible());
        QTRY_COMPARE(s.chat->thinkingAgentIds(), QSet<QString> {s.writer.id});
        // Thinking keeps the conversation busy, so no wait arms yet.
        QVERIFY(!s.banner->isWaiting());

        f.engine.release();
        QTRY_VERIFY_WITH_TIMEOUT(!s.banner->isConversationBusy(), 20000);
        QVERIFY(s.banner->isWaiting());
        // Keeps only the newest entry, the wait armed when the conversation went idle, so that
        // runNext fires that one.
        s.scheduler.pending = {s.scheduler.pending.last()};
        s.scheduler.runNext();
        QVERIFY(s.banner->showResumeButton());
        // Lets the engine finish before the fixture is torn down.
        f.engine.waitForIdle();
    }

    void pressingTheButtonResumesThroughTheFacilitator()
    {
        ChatFixture f;
        ResumeScreen s(f, 2);
        f.runner.replies.insert(s.critic.id, {QStringLiteral("続けましょう")});
        // Holding the runner keeps the resume in flight, so isLoading can be checked before the
        // reply lands.
        f.runner.setHeld(true);
        s.touchComposer();
        s.scheduler.runNext();
        QTRY_VERIFY(s.banner->isVisible());

        QTest::mouseClick(s.banner->button(), Qt::LeftButton);
        QVERIFY(!s.banner->showResumeButton());
        QVERIFY(!s.banner->isWaiting());
        QTRY_VERIFY(!s.banner->isVisible());
        // Exactly one run is started, and it is for the facilitator.
        QTRY_COMPARE(f.runner.calls().size(), 1);
        QCOMPARE(f.runner.calls()[0].agent.id, s.critic.id);
        QVERIFY(s.chat->isLoading());

        f.runner.release();
        QTRY_VERIFY_WITH_TIMEOUT(!s.chat->isLoading(), 20000);
        QCOMPARE(s.chat->messages().last().content, QStringLiteral("続けましょう"));
    }

    void anotherSessionHidesTheButtonAtOnce()
    {
        ChatFixture f;
        ResumeScreen s(f, 2);
        s.touchComposer();
        s.scheduler.runNext();
        QTRY_VERIFY(s.banner->isVisible());
        // Typing starts hiding it; the wait armed again when the field empties runs.
        s.touchComposer();
        QVERIFY(s.banner->isWaiting());

        const Session other = f.addSession(QStringLiteral("S2"), {s.critic}, s.critic.id);
        // resetForSession drops the shown button and the wait at once; the S1 wait still queued
        // ends without showing anything.
        s.banner->resetForSession(other);
        QVERIFY(!s.banner->showResumeButton());
        QVERIFY(!s.banner->isWaiting());
        QVERIFY(!s.banner->isVisible());
        s.scheduler.runNext();
        QVERIFY(!s.banner->isVisible());
    }

    void theErrorBannerShowsTheErrorUntilDismissed()
    {
        ChatFixture f;
        QWidget column;
        auto *layout = new QVBoxLayout(&column);
        auto *banner = new ChatErrorBanner(*f.vm, &column);
        layout->addWidget(banner);
        column.show();
        QVERIFY(!banner->isVisible());

        // setError shows the banner at once with the message; Dismiss clears the error to nullopt
        // and hides the banner.
        f.vm->setError(QStringLiteral("送信に失敗しました"));
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->textLabel()->text(), QStringLiteral("送信に失敗しました"));
        QCOMPARE(banner->dismissButton()->text(), QStringLiteral("Dismiss"));

        QTest::mouseClick(banner->dismissButton(), Qt::LeftButton);
        QCOMPARE(f.vm->error(), std::nullopt);
        QVERIFY(!banner->isVisible());
    }
};

QTEST_MAIN(TestChatBanners)
#include "tst_ChatBanners.moc"
