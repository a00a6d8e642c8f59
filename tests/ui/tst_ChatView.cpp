/*
 * Drives the chat screen end to end against a ChatFixture that holds storage, a scripted chat
 * engine and an attachments folder. Each test seeds a session with messages, builds a ChatScreen
 * that shows a ChatView over an AppViewModel, and waits with the QTRY macros while the view model
 * loads. It then works the composer, scroll bar, pointer, openers or delay scheduler, and checks
 * the shown rows, realised widgets, layout counters, banners and the calls the engine recorded.
 * The screen is declared after the fixture, so the screen is destroyed first and its destructor
 * can drain worker reads while storage still exists.
 */
#include "app/AppViewModel.h"
#include "app/ChatFixture.h"
#include "ui/ChatViewFakes.h"
#include "ui/chat/AttachmentCardView.h"
#include "ui/chat/AttachmentChipStrip.h"
#include "ui/chat/ChatErrorBanner.h"
#include "ui/chat/ChatLoadingRow.h"
#include "ui/chat/ChatResumeBanner.h"
#include "ui/chat/ChatView.h"
#include "ui/chat/MessageBubbleView.h"
#include "ui/chat/MessageExcerpt.h"
#include "ui/chat/MessageInputView.h"
#include "ui/chat/MessageListView.h"
#include "ui/chat/ThinkingBubbleView.h"
#include "ui/common/ActivityIndicator.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

namespace {

// `count` messages alternating between the user and an agent, Japanese and English, some long.
void addConversation(ChatFixture &f, const QString &sessionId, const QString &agentId, int count)
{
    // All inserts go through one transaction call, so seeding 2000 rows stays a single batch.
    f.storage.manager().db().transaction([&] {
        for (int i = 0; i < count; ++i) {
            // Even indices are user messages and odd ones are agent messages. With 2000 messages,
            // M00000 is from the user and the last one, M01999, is from the agent.
            const bool user = i % 2 == 0;
            // Indices divisible by three (0, 3, 6, …) get Japanese text. The others get English
            // with Markdown bold, so i=5 yields "Message number 5 with **bold** text.", which the
            // accessibility test reads back with the markers removed.
            QString content = i % 3 == 0
                ? QStringLiteral("こんにちは、これは %1 番目のメッセージです。").arg(i)
                : QStringLiteral("Message number %1 with **bold** text.").arg(i);
            // Every seventh index gets a long paragraph appended, so row heights vary. Index 0 is
            // both Japanese and long.
            if (i % 7 == 0)
                content += QStringLiteral("\n\n") + QStringLiteral("長い段落のテキストです。").repeated(20);
            // Ids are zero-padded to five digits, so i=38 gives M00038 and i=1999 gives M01999,
            // and tests can name rows by index. The timestamp uses i/60%60 for minutes and i%60
            // for seconds, so i=125 gives 10:02:05. Only agent messages carry the agent id.
            f.storage.addMessage(QStringLiteral("M%1").arg(i, 5, 10, QLatin1Char('0')), sessionId,
                user ? MessageRole::User : MessageRole::Agent, content,
                QStringLiteral("2026-01-01T10:%1:%2Z")
                    .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                    .arg(i % 60, 2, 10, QLatin1Char('0')),
                user ? std::nullopt : std::optional<QString>(agentId));
        }
    });
}

// Pairs the agent with its session so a test can unpack both with a structured binding.
struct OneAgentSession
{
    Agent critic;
    Session session;
};

// Session "S1" with one agent and `messages` alternating user and agent messages.
OneAgentSession oneAgentSession(ChatFixture &f, int messages)
{
    // The tests expect this agent to be shown under the name NameA.
    const Agent critic = f.agent(QStringLiteral("A"));
    const Session session = f.addSession(QStringLiteral("S1"), {critic});
    addConversation(f, session.id, critic.id, messages);
    return {critic, session};
}

// Returns the geometry of a row the list currently shows, or nullopt when the row is outside the
// shown set. The pointer tests use this geometry directly with the list's viewport.
std::optional<QRect> shownRow(const ChatView &view, const QString &id)
{
    for (const MessageListView::ShownRow &row : view.messageList()->shownRows())
        if (row.id == id)
            return row.geometry;
    return std::nullopt;
}

// Ids come out in shownRows order, which the tests treat as top to bottom, so last() is the bottom
// row.
QStringList shownIds(const ChatView &view)
{
    QStringList ids;
    for (const MessageListView::ShownRow &row : view.messageList()->shownRows())
        ids << row.id;
    return ids;
}

// Builds the application view model over the fixture's storage and a ChatView bound to one
// session. app is declared before view, so it is built first and can be passed to the view's
// constructor, and it is destroyed after the view.
struct ChatScreen
{
    explicit ChatScreen(ChatFixture &f, const Session &session)
        : app(f.storage.manager())
        , view(f.services(), app, session)
    {
        // A fixed 800 by 600 window gives each test the same viewport, which the counts of shown
        // rows depend on.
        view.resize(800, 600);
        view.show();
    }

    ~ChatScreen()
    {
        // Reads the view started on worker threads finish while the fixture still stands.
        QThreadPool::globalInstance()->waitForDone();
        // Delivers the results that those finished reads posted back while the view, which is
        // destroyed after this body, can still receive them.
        QCoreApplication::processEvents();
    }

    AppViewModel app;
    ChatView view;
};

} // namespace

class TestChatView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With 2000 messages, only rows near the viewport appear in shownRows, and none of them
    // becomes a widget until the pointer reaches it.
    void aLongSessionRealisesOnlyTheRowsNearTheView()
    {
        ChatFixture f;
        const auto [critic, session] = oneAgentSession(f, 2000);
        ChatScreen screen(f, session);
        ChatView &view = screen.view;
        // The title is checked at once because it comes from the session passed to the
        // constructor, not from the message load.
        QCOMPARE(view.titleLabel()->text(), QStringLiteral("Title S1"));

        // Messages load asynchronously, so the test polls until the view model holds all 2000 and
        // the list has scrolled to the newest.
        QTRY_COMPARE(view.chat().messages().size(), 2000);
        QTRY_VERIFY(shownIds(view).contains(QStringLiteral("M01999")));
        const QStringList nearBottom = shownIds(view);
        // Roughly 30 rows fit a 600-pixel viewport together with its margin, so a larger set would
        // mean rows far from the view were being shown.
        QVERIFY2(nearBottom.size() <= 30, qPrintable(QString::number(nearBottom.size())));
        QVERIFY(view.messageList()->isAtBottom());

        // Scrolling to the top builds the first rows and lets the last ones go.
        view.messageList()->verticalScrollBar()->setValue(0);
        const QStringList nearTop = shownIds(view);
        QVERIFY(nearTop.contains(QStringLiteral("M00000")));
        QVERIFY(!nearTop.contains(QStringLiteral("M01999")));
        QVERIFY2(nearTop.size() <= 30, qPrintable(QString::number(nearTop.size())));
        // Rows sit one below the other without overlapping.
        const QList<MessageListView::ShownRow> rows = view.messageList()->shownRows();
        // Checks that each shown row starts no higher than the bottom edge of the one above it.
        for (int i = 1; i < rows.size(); ++i)
            QVERIFY(rows[i].geometry.top() >= rows[i - 1].geometry.bottom());
        // Rows are drawn, not built: none is a widget until the pointer comes.
        QVERIFY(view.messageList()->realisedRows().isEmpty());

        // Scrolling a message to the centre finds it by id.
        view.messageList()->scrollToMessage(QStringLiteral("M01000"));
        QVERIFY(shownIds(view).contains(QStringLiteral("M01000")));
    }

    // The send button follows the composer's text, the click clears the composer, the engine
    // receives the text and session id, and the stored message becomes the last row.
    void sendingFromTheComposerReachesTheEngineAndShowsTheMessage()
    {
        ChatFixture f;
        const auto [critic, session] = oneAgentSession(f, 40);
        ChatScreen screen(f, session);
        ChatView &view = screen.view;
        QTRY_COMPARE(view.chat().messages().size(), 40);
        QTRY_VERIFY(view.messageList()->isAtBottom());

        // The button is disabled both for an empty composer and for whitespace only.
        QVERIFY(!view.sendButton()->isEnabled());
        view.composer()->setPlainText(QStringLiteral("  "));
        QVERIFY(!view.sendButton()->isEnabled());
        view.composer()->setPlainText(QStringLiteral("レビューをお願いします"));
        QVERIFY(view.sendButton()->isEnabled());
        QTest::mouseClick(view.sendButton(), Qt::LeftButton);
        // The composer is cleared synchronously on click, while the engine call is checked by
        // polling because it arrives later.
        QVERIFY(view.composer()->toPlainText().isEmpty());
        QVERIFY(!view.sendButton()->isEnabled());

        QTRY_COMPARE(f.engine.userMessageCalls().size(), 1);
        QCOMPARE(f.engine.userMessageCalls()[0].content, QStringLiteral("レビューをお願いします"));
        QCOMPARE(f.engine.userMessageCalls()[0].sessionId, session.id);
        // The stored message appears as the last row, and the list followed it to the bottom.
        QTRY_COMPARE(view.chat().messages().size(), 41);
        // realiseRow turns the last shown row into a widget so its message content can be read.
        QTRY_VERIFY(!shownIds(view).isEmpty()
            && view.messageList()->realiseRow(shownIds(view).last())->message().content
                == QStringLiteral("レビューをお願いします"));
        QVERIFY(view.messageList()->isAtBottom());
        // Lets the engine finish its work before the fixture is destroyed at the end of the test.
        f.engine.waitForIdle();
    }

    // When storage cannot write the message, the text returns to the input, the error banner shows
    // the storage error, and the message count stays unchanged.
    void aMessageThatCannotBeStoredStaysInTheComposer()
    {
        ChatFixture f;
        const auto [critic, session] = oneAgentSession(f, 3);
        ChatScreen screen(f, session);
        ChatView &view = screen.view;
        QTRY_COMPARE(view.chat().messages().size(), 3);
        QTRY_VERIFY(!view.chat().isLoading());
        f.storage.fillTheDisk();

        // 20000 repeats make a large text, so the check shows that the whole input is put back,
        // not a truncated copy.
        const QString text = QStringLiteral("長い報告です。").repeated(20000);
        view.composer()->setPlainText(text);
        QTest::mouseClick(view.sendButton(), Qt::LeftButton);
        QTRY_COMPARE(view.messageInput()->text(), text);
        QVERIFY(view.errorBanner()->isVisible());
        // The reason label is found by its object name, chatErrorText.
        const auto *reason = view.errorBanner()->findChild<QLabel *>(QStringLiteral("chatErrorText"));
        QVERIFY(reason && reason->text().contains(QLatin1String("database or disk is full")));
        QCOMPARE(view.chat().messages().size(), 3);
        f.engine.waitForIdle();
    }

    // The Return key sends, Shift with Return inserts a line break, and keypad Enter also sends.
    void returnSendsAndShiftReturnBreaksTheLine()
    {
        ChatFixture f;
        const auto [critic, session] = oneAgentSession(f, 3);
        ChatScreen screen(f, session);
        ChatView &view = screen.view;
        QTRY_COMPARE(view.chat().messages().size(), 3);
        QPlainTextEdit *composer = view.composer();
        // Key clicks go to the widget that has focus, so the composer must take focus first.
        composer->setFocus();

        // Return on blank text sends nothing.
        QTest::keyClick(composer, Qt::Key_Return);
        QTest::keyClicks(composer, QStringLiteral("first"));
        QTest::keyClick(composer, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(composer, QStringLiteral("second"));
        QCOMPARE(composer->toPlainText(), QStringLiteral("first\nsecond"));
        QCOMPARE(f.engine.userMessageCalls().size(), 0);

        // Qt::Key_Enter is the keypad key; it sends the same as Return.
        QTest::keyClick(composer, Qt::Key_Enter);
        QVERIFY(composer->toPlainText().isEmpty());
        QTRY_COMPARE(f.engine.userMessageCalls().size(), 1);
        QCOMPARE(f.engine.userMessageCalls()[0].content, QStringLiteral("first\nsecond"));
        f.engine.waitForIdle();
    }

    // Attachments leave the input as soon as Send is clicked, the loading row spins while a reply
    // is pending, and Stop reaches the engine and resets the screen.
    void sendingTakesTheAttachmentsAtOnceAndStopReachesTheEngine()
    {
        ChatFixture f;
        const auto [critic, session] = oneAgentSession(f, 3);
        ChatScreen screen(f, session);
        ChatView &view = screen.view;
        QTRY_COMPARE(view.chat().messages().size(), 3);
        QTemporaryDir folder;
        // A non-ASCII file name in a temporary folder checks that the path reaches the engine as
        // written.
        const QString file = folder.filePath(QStringLiteral("仕様.txt"));
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("spec");
        }

        // An attachment without text is sent by the button; text and chips go at once.
        MessageInputView *input = view.messageInput();
        input->addAttachment(file);
        QCOMPARE(input->attachmentStrip()->chipCount(), 1);
        using Step = FakeChatEngine::Step;
        f.engine.scriptUserMessage({Step::reportUser(), Step::hold()});
        QTest::mouseClick(view.sendButton(), Qt::LeftButton);
        // The pending attachments and the chips are cleared synchronously on click, before the
        // engine call is recorded.
        QVERIFY(view.chat().pendingAttachments().isEmpty());
        QCOMPARE(input->attachmentStrip()->chipCount(), 0);
        QTRY_COMPARE(f.engine.userMessageCalls().size(), 1);
        // An attachment alone is enough to send, and the engine receives empty content with one
        // path.
        QCOMPARE(f.engine.userMessageCalls()[0].content, QString());
        QCOMPARE(f.engine.userMessageCalls()[0].attachmentPaths.size(), 1);

        // While the reply is on its way, with nobody shown thinking yet, the row under the
        // messages says so and turns; the stop button stops the session's runs.
        QTRY_VERIFY(view.messageList()->loadingRow() && view.messageList()->loadingRow()->isVisible());
        auto *turning = view.messageList()->loadingRow()->findChild<ActivityIndicator *>();
        QVERIFY(turning && turning->isSpinning());
        QVERIFY(input->stopButton()->isVisible() && !view.sendButton()->isVisible());
        QTest::mouseClick(input->stopButton(), Qt::LeftButton);
        // value(0) yields an empty optional when no stop was recorded, so a missing call fails the
        // comparison instead of reading past the list.
        QCOMPARE(f.engine.stopCalls().value(0), std::optional<QString>(session.id));
        // Stopping clears loading at once: the loading row is removed, its indicator stops and
        // Send comes back, without waiting for the held script.
        QVERIFY(!view.chat().isLoading());
        QVERIFY(!view.messageList()->loadingRow());
        QVERIFY(!turning->isSpinning());
        QVERIFY(view.sendButton()->isVisible());
        // The held step is released and the engine drained so no work outlives the fixture.
        f.engine.release();
        f.engine.waitForIdle();
    }

    // Wherever the user was reading, their own message, a thinking row and each reply bring the
    // end of the list into view.
    void sendingAndRepliesBringTheEndIntoView()
    {
        ChatFixture f;
        const auto [critic, session] = oneAgentSession(f, 40);
        ChatScreen screen(f, session);
        ChatView &view = screen.view;
        MessageListView *list = view.messageList();
        QTRY_COMPARE(view.chat().messages().size(), 40);
        QTRY_VERIFY(list->isAtBottom());

        // Each stage starts from the top of the list, so only the screen's own scrolling can bring
        // it back to the bottom.
        list->verticalScrollBar()->setValue(0);
        QVERIFY(!list->isAtBottom());
        using Step = FakeChatEngine::Step;
        // Two holds split the reply into three stages: the user message, then a thinking row, then
        // reply R1 and the end of thinking. Each release() moves the script on one stage.
        f.engine.scriptUserMessage(
            {Step::reportUser(), Step::hold(), Step::thinking(critic.id, true), Step::hold(),
                Step::report(
                    f.agentMessage(QStringLiteral("R1"), session.id, critic.id, QStringLiteral("返信です"))),
                Step::thinking(critic.id, false)});
        view.composer()->setPlainText(QStringLiteral("質問です"));
        // send() is called directly, without the button, to go through the same path.
        view.send();
        // Only the user message is stored at this point, because the script stops at its first
        // hold.
        QTRY_COMPARE(view.chat().messages().size(), 41);
        QVERIFY(list->isAtBottom());
        QCOMPARE(list->shownRows().last().id, view.chat().messages().last().id);

        list->verticalScrollBar()->setValue(0);
        f.engine.release();
        QTRY_COMPARE(list->thinkingRows().size(), 1);
        QCOMPARE(list->thinkingRows()[0]->nameLabel()->text(), QStringLiteral("NameA"));
        QVERIFY(list->isAtBottom());

        list->verticalScrollBar()->setValue(0);
        f.engine.release();
        // The longer timeouts cover the reply and the end of thinking, which arrive after the
        // second release.
        QTRY_COMPARE_WITH_TIMEOUT(view.chat().messages().size(), 42, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(list->thinkingRows().isEmpty(), 20000);
        QVERIFY(list->isAtBottom());
        QCOMPARE(list->shownRows().last().id, QStringLiteral("R1"));
        f.engine.waitForIdle();
        // Loading ends only after the engine is idle, so the test polls for it after waitForIdle.
        QTRY_VERIFY(!view.chat().isLoading());

        // A deleted message changes the count too.
        list->verticalScrollBar()->setValue(0);
        // Removing a message changes the count, which also scrolls the list to the bottom; this
        // happens synchronously, with no wait.
        view.chat().deleteMessage(QStringLiteral("M00000"));
        QVERIFY(list->isAtBottom());
    }

    // A send in a long session lays out the rows it adds and the row whose reactions change,
    // nothing else: no pass over the whole list for a message, a thinking or a loading row.
    void addedAndChangedMessagesLayOutOnlyTheirOwnRows()
    {
        ChatFixture f;
        const auto [critic, session] = oneAgentSession(f, 2000);
        ChatScreen screen(f, session);
        ChatView &view = screen.view;
        MessageListView *list = view.messageList();
        QTRY_COMPARE(view.chat().messages().size(), 2000);
        QTRY_VERIFY(list->isAtBottom() && !list->shownRows().isEmpty());
        // The initial load's background work and posted layouts are drained before the counters
        // are reset, so only the send is counted.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        list->resetLayoutCounts();

        using Step = FakeChatEngine::Step;
        // With no hold, the script runs through on its own: the user message, thinking on, reply
        // R1 and thinking off.
        f.engine.scriptUserMessage({Step::reportUser(), Step::thinking(critic.id, true),
            Step::report(
                f.agentMessage(QStringLiteral("R1"), session.id, critic.id, QStringLiteral("返信です"))),
            Step::thinking(critic.id, false)});
        view.composer()->setPlainText(QStringLiteral("質問です"));
        view.send();
        QTRY_COMPARE(view.chat().messages().size(), 2002);
        QTRY_VERIFY(!view.chat().isLoading());
        f.engine.waitForIdle();
        QCoreApplication::processEvents();
        // Two rows were added, the user message and R1, and each is laid out once and estimated
        // once. Thinking and loading rows cause no pass over the whole list.
        QCOMPARE(list->layoutCounts().fullPasses, 0);
        QCOMPARE(list->layoutCounts().rowLayouts, 2);
        QCOMPARE(list->layoutCounts().rowEstimates, 2);
        QCOMPARE(list->shownRows().last().id, QStringLiteral("R1"));
        QVERIFY(list->isAtBottom());

        list->resetLayoutCounts();
        // A reaction changes only R1's row, so exactly one row layout is expected.
        view.chat().toggleReaction(QStringLiteral("R1"), QStringLiteral("👍"));
        QCOMPARE(list->layoutCounts().fullPasses, 0);
        QCOMPARE(list->layoutCounts().rowLayouts, 1);
        // Rows sit one below the other after the change.
        const QList<MessageListView::ShownRow> rows = list->shownRows();
        for (int i = 1; i < rows.size(); ++i)
            QCOMPARE(rows[i].geometry.top(), rows[i - 1].geometry.bottom() + 1 + MessageListView::kSpacing);
    }

    // A message of about 1 MB shows only its first part, a control adds one part at a time, and
    // copying still takes the full text.
    void aLongMessageShowsItsFirstPartAndMoreOnRequest()
    {
        ChatFixture f;
        const auto [critic, session] = oneAgentSession(f, 20);
        // A tool's output of about 1 MB as one reply, with Markdown markers that never close.
        QString output;
        // Lines are appended until the text reaches one million characters. Each line opens a
        // backtick, an angle bracket, a link bracket and a parenthesis that never close.
        for (int line = 0; output.size() < 1000000; ++line)
            output += QStringLiteral("%1: `build <step> * done_%1 [log](\n").arg(line);
        f.storage.addMessage(QStringLiteral("BIG"), session.id, MessageRole::Agent, output,
            QStringLiteral("2026-01-02T10:00:00Z"), critic.id);
        ChatScreen screen(f, session);
        ChatView &view = screen.view;
        MessageListView *list = view.messageList();
        QTRY_COMPARE(view.chat().messages().size(), 21);
        // The row is polled until it can be realised, because loading and layout run
        // asynchronously.
        QTRY_VERIFY(list->realiseRow(QStringLiteral("BIG")));

        // Adds up the text length of the Content pieces, leaving out other pieces such as the
        // show-more control.
        const auto shownLength = [](const MessageRowLayout &row) {
            qsizetype length = 0;
            for (const MessageRowLayout::Piece &piece : row.pieces())
                if (piece.role == MessageRowLayout::Piece::Role::Content)
                    length += piece.text->text().size();
            return length;
        };
        MessageBubbleView *bubble = list->realiseRow(QStringLiteral("BIG"));
        QVERIFY(bubble->row().isCut());
        // The label states that less than one percent of the message is shown.
        QCOMPARE(bubble->row().showMoreText(),
            std::optional<QString>(QStringLiteral("続きを表示 全体の 1% 未満を表示中")));
        const qsizetype first = shownLength(bubble->row());
        QVERIFY2(first > 0 && first <= MessageExcerpt::kPartLength, qPrintable(QString::number(first)));

        // The control shows one part more, laying out that row alone.
        list->resetLayoutCounts();
        // showMoreRect is in the bubble's coordinates, so the click goes to the bubble widget
        // itself.
        QTest::mouseClick(bubble, Qt::LeftButton, Qt::NoModifier, bubble->row().showMoreRect().center());
        QCOMPARE(list->shownParts(QStringLiteral("BIG")), 2);
        QCOMPARE(list->layoutCounts().fullPasses, 0);
        QCOMPARE(list->layoutCounts().rowLayouts, 1);
        QTRY_VERIFY(list->realiseRow(QStringLiteral("BIG")));
        const MessageRowLayout &grown = list->realiseRow(QStringLiteral("BIG"))->row();
        QVERIFY(grown.isCut());
        // After one click the shown text grows but stays within two parts, and the row is still
        // cut.
        QVERIFY(shownLength(grown) > first && shownLength(grown) <= 2 * MessageExcerpt::kPartLength);
        // Copying takes the whole message.
        list->realiseRow(QStringLiteral("BIG"))->copyText();
        // The clipboard receives the full output, whose length is compared with the generated
        // text, not with the shown excerpt.
        QCOMPARE(QGuiApplication::clipboard()->text().size(), output.size());
    }

    // Rows keep their author after the agent leaves the session, rows of a deleted agent show
    // Unknown, and a rename still reaches an agent outside the session.
    void messagesOfAFormerMemberKeepTheirAuthor()
    {
        ChatFixture f;
        const Agent critic = f.agent(QStringLiteral("A"));
        const Agent writer = f.agent(QStringLiteral("B"));
        const Agent deleted = f.agent(QStringLiteral("C"));
        // The third argument makes the writer the session's facilitator, which is why the badge is
        // expected to be gone after the writer leaves.
        f.addSession(QStringLiteral("S1"), {critic, writer, deleted}, writer.id);
        f.storage.addMessage(QStringLiteral("W1"), QStringLiteral("S1"), MessageRole::Agent,
            QStringLiteral("書きました"), QStringLiteral("2026-01-01T10:00:00Z"), writer.id);
        f.storage.addMessage(QStringLiteral("G1"), QStringLiteral("S1"), MessageRole::Agent,
            QStringLiteral("消えた"), QStringLiteral("2026-01-01T10:01:00Z"), deleted.id);
        // The writer's reaction on W1 should still show as one chip whose tooltip is the writer's
        // name.
        f.storage.manager().reactions().upsert(Reaction {QStringLiteral("R1"), QStringLiteral("W1"),
            writer.id, QStringLiteral("👍"), QStringLiteral("2026-01-01T10:02:00Z")});
        // The writer is only removed from the session, while agent C is deleted outright, so W1
        // can still resolve its author and G1 cannot.
        f.storage.manager().sessions().removeAgent(QStringLiteral("S1"), writer.id);
        f.storage.manager().agents().remove(deleted.id);
        const Session session = *f.storage.manager().sessions().getSession(QStringLiteral("S1"));
        QCOMPARE(session.agents.size(), 1);
        ChatScreen screen(f, session);
        MessageListView *list = screen.view.messageList();
        QTRY_VERIFY(list->realiseRow(QStringLiteral("W1")) && list->realiseRow(QStringLiteral("G1")));

        const MessageRowLayout &former = list->realiseRow(QStringLiteral("W1"))->row();
        QCOMPARE(former.nameText(), QStringLiteral("NameB"));
        QVERIFY(former.agent());
        QCOMPARE(former.agent()->avatar, writer.avatar);
        QCOMPARE(former.badgeText(), std::nullopt); // the session's facilitator no longer
        QCOMPARE(former.chips().size(), 1);
        QCOMPARE(former.chips().first().tooltip, QStringLiteral("NameB"));
        const MessageRowLayout &gone = list->realiseRow(QStringLiteral("G1"))->row();
        QCOMPARE(gone.nameText(), QStringLiteral("Unknown"));
        QVERIFY(!gone.agent());

        // A rename reaches the rows of an agent outside the session too.
        Agent renamed = writer;
        renamed.name = QStringLiteral("Writer");
        f.storage.manager().agents().update(renamed);
        // The view model rereads the agents, and the change should then reach W1's row without the
        // session being reloaded.
        screen.app.reloadAgents();
        QTRY_COMPARE(list->realiseRow(QStringLiteral("W1"))->row().nameText(), QStringLiteral("Writer"));
    }

    // Covers a one-pixel change, which may not alter line breaks, as well as large widening and
    // narrowing, which rewrap most rows.
    void aWidthChangeKeepsTheReadingPosition_data()
    {
        QTest::addColumn<int>("widthChange");
        QTest::newRow("one pixel narrower") << -1;
        QTest::newRow("much wider") << 300;
        QTest::newRow("much narrower") << -300;
    }

    void aWidthChangeKeepsTheReadingPosition()
    {
        QFETCH(int, widthChange);
        ChatFixture f;
        const auto [critic, session] = oneAgentSession(f, 2000);
        ChatScreen screen(f, session);
        ChatView &view = screen.view;
        MessageListView *list = view.messageList();
        QTRY_COMPARE(view.chat().messages().size(), 2000);
        QTRY_VERIFY(list->isAtBottom() && !list->shownRows().isEmpty());
        // The list is placed mid-conversation, away from the bottom, so keeping the position
        // cannot fall back on sticking to the end.
        list->scrollToMessage(QStringLiteral("M01000"));
        // The row at the top of the view, and where it starts.
        const auto topRow = [list]() -> MessageListView::ShownRow {
            for (const MessageListView::ShownRow &row : list->shownRows())
                if (row.geometry.bottom() >= 0)
                    return row;
            return {};
        };
        const MessageListView::ShownRow before = topRow();
        QVERIFY(!before.id.isEmpty());
        list->resetLayoutCounts();

        view.resize(view.width() + widthChange, view.height());
        QCoreApplication::processEvents();
        const MessageListView::ShownRow after = topRow();
        QCOMPARE(after.id, before.id);
        // The same share of the row stays above the view's edge.
        const double shareBefore = double(-before.geometry.top()) / before.geometry.height();
        const double shareAfter = double(-after.geometry.top()) / after.geometry.height();
        QVERIFY2(qAbs(shareAfter - shareBefore) < 0.05,
            qPrintable(QStringLiteral("%1 -> %2").arg(shareBefore).arg(shareAfter)));
        QVERIFY(!list->isAtBottom());
        // The rows near the view are laid out; the others are estimated.
        QCOMPARE(list->layoutCounts().fullPasses, 1);
        QVERIFY2(list->layoutCounts().rowLayouts <= 3 * list->shownRows().size(),
            qPrintable(QString::number(list->layoutCounts().rowLayouts)));
        const QList<MessageListView::ShownRow> rows = list->shownRows();
        for (int i = 1; i < rows.size(); ++i)
            QCOMPARE(rows[i].geometry.top(), rows[i - 1].geometry.bottom() + 1 + MessageListView::kSpacing);
    }

    // A widget row whose attachment card changes height without any model change is measured
    // again, its neighbours move and the list stays at its end.
    void aShownRowThatGrowsIsMeasuredAgain()
    {
        ChatFixture f;
        const auto [critic, session] = oneAgentSession(f, 40);
        // The last message carries a file: its row is a widget whose card can change size.
        MessageAttachment attachment;
        attachment.id = QStringLiteral("F1");
        // M00038 is the second-to-last message and a user message, since 38 is even.
        attachment.messageId = QStringLiteral("M00038");
        attachment.fileName = QStringLiteral("report.pdf");
        attachment.filePath = QStringLiteral("/nonexistent/report.pdf");
        attachment.mimeType = QStringLiteral("application/pdf");
        attachment.fileSize = 8;
        attachment.createdAt = QStringLiteral("2026-01-01T10:01:00Z");
        f.storage.manager().attachments().insert(attachment);
        ChatScreen screen(f, session);
        MessageListView *list = screen.view.messageList();
        QTRY_COMPARE(screen.view.chat().messages().size(), 40);
        const auto cardRow = [&] {
            for (MessageBubbleView *row : list->realisedRows())
                if (row->message().id == QStringLiteral("M00038"))
                    return row;
            // The cast gives both returns the same pointer type, so the lambda's return type can
            // be deduced.
            return static_cast<MessageBubbleView *>(nullptr);
        };
        QTRY_VERIFY(cardRow());
        // Settled: the scroll bar took its room, so the row width stays.
        QTRY_VERIFY(list->verticalScrollBar()->isVisible());
        QTest::qWait(50);
        MessageBubbleView *row = cardRow();
        const int before = row->height();

        // The card grows in place (no model change): the row is measured again, the rows around
        // it move and the list stays at its end.
        row->cards().value(0)->setMinimumHeight(300);
        QTRY_VERIFY(row->height() > before + 200);
        const QList<MessageListView::ShownRow> rows = list->shownRows();
        for (int i = 1; i < rows.size(); ++i)
            QVERIFY(rows[i].geometry.top() >= rows[i - 1].geometry.bottom());
        // The row's height must match its own height-for-width at its current width, not a stale
        // estimate.
        QCOMPARE(row->height(), row->heightForWidth(row->width()));
        QTRY_VERIFY(list->isAtBottom());
    }

    // Only the row under the pointer becomes a widget, in the drawn row's place. Scrolling or
    // moving the pointer hands it on, a selection keeps it, leaving drops it, and a keyboard menu
    // opens the drawn row's menu.
    void theRowUnderThePointerBecomesAWidget()
    {
        ChatFixture f;
        const auto [critic, session] = oneAgentSession(f, 12);
        ChatScreen screen(f, session);
        MessageListView *list = screen.view.messageList();
        QTRY_COMPARE(screen.view.chat().messages().size(), 12);
        QTRY_VERIFY(list->shownRows().size() >= 2);
        // A short wait lets the rows settle into final geometry before their positions are
        // recorded.
        QTest::qWait(50); // settled: the rows keep their places
        QVERIFY(list->realisedRows().isEmpty());
        const auto widgetIds = [&] {
            QStringList ids;
            for (MessageBubbleView *row : list->realisedRows())
                ids << row->message().id;
            return ids;
        };
        const QList<MessageListView::ShownRow> rows = list->shownRows();
        const MessageListView::ShownRow last = rows.last();
        const MessageListView::ShownRow before = rows[rows.size() - 2];

        // Moving over a row makes it a widget in the row's place; moving on hands that over.
        QTest::mouseMove(list->viewport(), last.geometry.center());
        QTRY_COMPARE(widgetIds(), QStringList {last.id});
        // The widget takes exactly the rectangle the drawn row had in the viewport.
        QCOMPARE(list->realisedRows().first()->geometry(), shownRow(screen.view, last.id));
        QTest::mouseMove(list->viewport(), before.geometry.center());
        QTRY_COMPARE(widgetIds(), QStringList {before.id});

        // Scrolling under a resting pointer hands the widget to the row that comes under it,
        // wherever the pointer went inside the widget before.
        const QPoint resting(before.geometry.center().x(), before.geometry.top() + 4);
        QTest::mouseMove(list->realisedRows().first(), resting - before.geometry.topLeft());
        QVERIFY(rows.size() >= 3);
        const MessageListView::ShownRow above = rows[rows.size() - 3];
        // The shift brings the centre of the row two above the last one under the resting pointer.
        // With a resting y of 404 and a centre at 250, the shift is 154, and lowering the scroll
        // value by 154 moves the content down by that much.
        const int shift = resting.y() - above.geometry.center().y();
        // The scroll value cannot go below zero, so the list must have at least the shift to
        // scroll back.
        QVERIFY(list->verticalScrollBar()->value() >= shift);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() - shift);
        QCOMPARE(shownRow(screen.view, above.id)->center().y(), resting.y());
        QTRY_COMPARE(widgetIds(), QStringList {above.id});
        list->scrollToBottom();
        QTest::mouseMove(list->viewport(), before.geometry.center());
        QTRY_COMPARE(widgetIds(), QStringList {before.id});

        // A row with selected text stays a widget after the pointer left it.
        MessageBubbleView *selected = list->realiseRow(before.id);
        QVERIFY(selected);
        // Selects some text in the row, so the row has a selection when the pointer moves away.
        selected->select(0, {0, 3});
        QVERIFY(!selected->selectedText().isEmpty());
        QTest::mouseMove(list->viewport(), last.geometry.center());
        // Both the row with the selection and the row now under the pointer are widgets.
        QTRY_COMPARE(widgetIds().size(), 2);
        selected->clearSelection();
        // The point is computed while the last row can still be realised. It converts the bubble's
        // centre into viewport coordinates for the menu event.
        const QPoint bubble
            = last.geometry.topLeft() + list->realiseRow(last.id)->row().bubbleRect().center();
        QTest::mouseMove(list->viewport(), QPoint(2, 2));
        // Moving the pointer to a corner may not produce a leave event, so one is sent so that no
        // row counts as being under the pointer.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(list->viewport(), &leave);
        QTRY_VERIFY(widgetIds().isEmpty());

        // A menu asked for over a drawn row opens that row's menu.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, bubble, list->viewport()->mapToGlobal(bubble));
        QApplication::sendEvent(list->viewport(), &menu);
        QCOMPARE(widgetIds(), QStringList {last.id});
        QTRY_VERIFY(QApplication::activePopupWidget());
        // The popup is closed so it cannot catch input in the tests that follow.
        QApplication::activePopupWidget()->close();
    }

    // The list's viewport shows as an accessible list with one item per shown row. Each item reads
    // the author, the time and the text without Markdown, and has a rectangle that maps back to
    // it.
    void screenReadersReadTheDrawnRows()
    {
        ChatFixture f;
        const auto [critic, session] = oneAgentSession(f, 6);
        ChatScreen screen(f, session);
        MessageListView *list = screen.view.messageList();
        QTRY_COMPARE(screen.view.chat().messages().size(), 6);
        QTRY_VERIFY(!list->shownRows().isEmpty());
        QAccessibleInterface *area = QAccessible::queryAccessibleInterface(list->viewport());
        QVERIFY(area);
        QCOMPARE(area->role(), QAccessible::List);
        QCOMPARE(area->childCount(), int(list->shownRows().size()));
        QAccessibleInterface *last = area->child(area->childCount() - 1);
        QVERIFY(last);
        QCOMPARE(last->role(), QAccessible::ListItem);
        QCOMPARE(area->indexOfChild(last), area->childCount() - 1);
        QCOMPARE(last->parent(), area);
        // Author, time and the text as shown: the Markdown markers are gone.
        const QString said = last->text(QAccessible::Name);
        QVERIFY2(said.startsWith(QStringLiteral("NameA, ")), qPrintable(said));
        // Message 5 is an agent message in English, so its bold markers must be missing from the
        // name.
        QVERIFY2(said.contains(QStringLiteral("Message number 5 with bold text.")), qPrintable(said));
        QVERIFY(!last->rect().isEmpty());
        // Hit-testing the centre of the item's rectangle must return the same interface.
        QCOMPARE(area->childAt(last->rect().center().x(), last->rect().center().y()), last);
    }

    // Links and attachment cards open through the openers given to the view. The web link and the
    // file inside the session's workspace open, while the folder above the workspace and an
    // attachment outside the attachments folder do not.
    void linksAndCardsInRowsOpenThroughTheSessionsOpener()
    {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("S1")));
        QFile notes(root.filePath(QStringLiteral("S1/notes.md")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.close();
        ChatFixture f;
        const Agent critic = f.agent(QStringLiteral("A"));
        const Session session = f.addSession(QStringLiteral("S1"), {critic});
        // The workspace URL points at root/S1, the session's own folder under the root passed to
        // setOpeners.
        const QString workspace = QUrl::fromLocalFile(root.filePath(QStringLiteral("S1"))).toString();
        // Three links are made: a web address, a file inside the workspace and the root folder
        // above it.
        f.storage.addMessage(QStringLiteral("L1"), session.id, MessageRole::Agent,
            QStringLiteral("[web](https://example.com/x) [notes](%1/notes.md) [outside](%2)")
                .arg(workspace, QUrl::fromLocalFile(root.path()).toString()),
            QStringLiteral("2026-01-01T10:00:00Z"), critic.id);
        RecordingUrlOpener urls;
        RecordingFileOpener files;
        ChatScreen screen(f, session);
        ChatView &view = screen.view;
        view.setOpeners(urls, files, root.path());
        QTRY_VERIFY(shownRow(view, QStringLiteral("L1")));

        // The pointer over the row makes it a widget; clicking a link opens it.
        MessageBubbleView *row = view.messageList()->realiseRow(QStringLiteral("L1"));
        QVERIFY(row);
        int paragraph = -1;
        // Keeps the last Content piece, which holds the paragraph with the links.
        for (int i = 0; i < int(row->row().pieces().size()); ++i)
            if (row->row().pieces()[i].role == MessageRowLayout::Piece::Role::Content)
                paragraph = i;
        QVERIFY(paragraph >= 0);
        const ChatTextLayout &text = *row->row().pieces()[paragraph].text;
        // The folder above the workspace is no link at all: only two ranges can be clicked.
        QList<qsizetype> links;
        for (qsizetype i = 0; i < text.inlineText().ranges.size(); ++i)
            if (text.inlineText().ranges[i].style == InlineRange::Style::Link)
                links << i;
        QCOMPARE(links.size(), 2);
        for (qsizetype index : links) {
            // Each click lands one character into its link range, pieceOrigin plus the character's
            // position, so it falls inside the link and not on its edge.
            const QPointF at = row->row().pieces()[paragraph].origin
                + text.pointOf(text.inlineText().ranges[index].start + 1);
            QTest::mouseClick(row, Qt::LeftButton, {}, at.toPoint());
        }
        QCOMPARE(urls.opened, QList<QUrl> {QUrl(QStringLiteral("https://example.com/x"))});
        QCOMPARE(
            files.opened, QStringList {QDir(root.path()).canonicalPath() + QStringLiteral("/S1/notes.md")});
        QVERIFY(files.revealed.isEmpty());

        // The user's attachment opens from the attachments folder; one stored elsewhere does not.
        files.opened.clear();
        // The attachments folder may not exist yet in a new fixture, so it is created before the
        // stored file is written.
        QVERIFY(QDir().mkpath(f.attachments.baseDir()));
        QFile stored(QDir(f.attachments.baseDir()).filePath(QStringLiteral("report.pdf")));
        QVERIFY(stored.open(QIODevice::WriteOnly));
        stored.write("%PDF-1.4");
        stored.close();
        QFile elsewhere(root.filePath(QStringLiteral("stray.pdf")));
        QVERIFY(elsewhere.open(QIODevice::WriteOnly));
        elsewhere.close();
        f.storage.addMessage(QStringLiteral("U1"), session.id, MessageRole::User, QStringLiteral("資料です"),
            QStringLiteral("2026-01-01T10:01:00Z"));
        for (const QString &path : {stored.fileName(), elsewhere.fileName()}) {
            MessageAttachment attachment;
            // Each attachment's id is its file's base name, report for the stored file and stray
            // for the other.
            attachment.id = QFileInfo(path).baseName();
            attachment.messageId = QStringLiteral("U1");
            attachment.fileName = QFileInfo(path).fileName();
            attachment.filePath = path;
            attachment.mimeType = QStringLiteral("application/pdf");
            attachment.fileSize = 8;
            attachment.createdAt = QStringLiteral("2026-01-01T10:01:00Z");
            f.storage.manager().attachments().insert(attachment);
        }
        // Reloading the session is what brings U1 and its two attachments into the list.
        view.chat().loadMessages(session.id);
        // Rows with cards are widgets of their own.
        const auto withCards = [&] {
            for (MessageBubbleView *realised : view.messageList()->realisedRows())
                if (realised->message().id == QStringLiteral("U1"))
                    return realised;
            return static_cast<MessageBubbleView *>(nullptr);
        };
        QTRY_VERIFY(withCards() && withCards()->findChildren<AttachmentCardView *>().size() == 2);
        for (AttachmentCardView *card : withCards()->findChildren<AttachmentCardView *>())
            card->open();
        // Both cards were opened, but only the file under the attachments folder reached the
        // opener.
        QCOMPARE(files.opened,
            QStringList {QDir(f.attachments.baseDir()).canonicalPath() + QStringLiteral("/report.pdf")});
    }

    // The resume button takes its room below the list: the newest message stays whole in view.
    void theResumeButtonLeavesTheNewestMessageInView()
    {
        ChatFixture f;
        const Agent critic = f.agent(QStringLiteral("A"));
        const Session session = f.addSession(QStringLiteral("S1"), {critic}, critic.id);
        addConversation(f, session.id, critic.id, 40);
        // Delayed actions run only when the test calls runNext, so the resume wait can be fired at
        // a chosen moment.
        ManualScheduler scheduler;
        ChatScreen screen(f, session);
        ChatView &view = screen.view;
        view.setDelayScheduler(scheduler);
        MessageListView *list = view.messageList();
        QTRY_COMPARE(view.chat().messages().size(), 40);
        QTRY_VERIFY(!view.chat().isLoading() && list->isAtBottom());

        // Typing and then clearing arms the resume wait, as the next test shows.
        view.composer()->setPlainText(QStringLiteral("a"));
        view.composer()->clear();
        // Only the most recent scheduled action is kept, so the one just armed is the one that
        // runs.
        scheduler.pending = {scheduler.pending.last()};
        scheduler.runNext();
        // The banner must be visible and at least its size hint tall before the list's room is
        // checked.
        QTRY_VERIFY(view.resumeBanner()->isVisible()
            && view.resumeBanner()->height() >= view.resumeBanner()->sizeHint().height());
        // Pending layout requests are applied now, so the list has shrunk by the banner's height
        // before it is scrolled and measured.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTRY_VERIFY(list->isAtBottom());
        const std::optional<QRect> newest = shownRow(view, QStringLiteral("M00039"));
        QVERIFY(newest);
        // The newest message's row ends within the viewport, not under the banner.
        QVERIFY(newest->bottom() <= list->viewport()->height());
        // The list's bottom edge, mapped into the view, lies at or above the banner's top.
        QVERIFY(list->mapTo(&view, QPoint(0, list->height())).y() <= view.resumeBanner()->y());
    }

    // The composer arms and cancels the resume wait, switching session hides the banner at once,
    // and the error banner follows the view model's error.
    void theScreenFeedsItsBannersAndKeepsThemPerSession()
    {
        ChatFixture f;
        const Agent critic = f.agent(QStringLiteral("A"));
        const Session first = f.addSession(QStringLiteral("S1"), {critic}, critic.id);
        const Session second = f.addSession(QStringLiteral("S2"), {critic}, critic.id);
        addConversation(f, first.id, critic.id, 3);
        ManualScheduler scheduler;
        ChatScreen screen(f, first);
        ChatView &view = screen.view;
        view.setDelayScheduler(scheduler);
        QTRY_COMPARE(view.chat().messages().size(), 3);
        QTRY_VERIFY(!view.chat().isLoading());
        ChatResumeBanner *banner = view.resumeBanner();

        // Typing in the composer cancels the wait; emptying it arms it.
        view.composer()->setPlainText(QStringLiteral("a"));
        QVERIFY(!banner->isWaiting());
        view.composer()->clear();
        QVERIFY(banner->isWaiting());
        scheduler.pending = {scheduler.pending.last()};
        scheduler.runNext();
        QTRY_VERIFY(banner->isVisible());

        // Another session hides it at once.
        view.setSession(second);
        // The banner is hidden synchronously on the switch, without waiting for the new session's
        // messages.
        QVERIFY(!banner->isVisible());
        QVERIFY(!banner->showResumeButton());

        // The error banner follows the view model's error.
        QVERIFY(!view.errorBanner()->isVisible());
        // Setting the error shows the banner synchronously.
        view.chat().setError(QStringLiteral("失敗"));
        QVERIFY(view.errorBanner()->isVisible());
    }

    // Switching between sessions with the same message count leaves the resume wait unarmed, and a
    // switch to a session with a different count arms it.
    void switchingSessionsArmsTheResumeWaitOnlyWhenTheCountChanges()
    {
        ChatFixture f;
        const Agent critic = f.agent(QStringLiteral("A"));
        QList<Session> sessions;
        // S1 and S2 get three messages each and S3 gets four. Message ids join the session id and
        // the index, as in S10 or S31.
        for (const auto &[id, count] : {std::pair {QStringLiteral("S1"), 3},
                 std::pair {QStringLiteral("S2"), 3}, std::pair {QStringLiteral("S3"), 4}}) {
            sessions << f.addSession(id, {critic}, critic.id);
            for (int i = 0; i < count; ++i)
                f.storage.addMessage(id + QString::number(i), id, MessageRole::User,
                    QStringLiteral("こんにちは"), QStringLiteral("2026-01-01T10:00:0%1Z").arg(i));
        }
        ManualScheduler scheduler;
        ChatScreen screen(f, sessions[0]);
        ChatView &view = screen.view;
        view.setDelayScheduler(scheduler);
        ChatResumeBanner *banner = view.resumeBanner();
        QTRY_COMPARE(view.chat().messages().size(), 3);
        QTRY_VERIFY(!view.chat().isReadingMessages() && !view.chat().isLoading());

        view.setSession(sessions[1]);
        // The wait is checked both right after the switch and after S2's messages are read, since
        // either moment could arm it.
        QVERIFY(!banner->isWaiting());
        QTRY_VERIFY(!view.chat().messages().isEmpty()
            && view.chat().messages().first().sessionId == QStringLiteral("S2"));
        QTRY_VERIFY(!view.chat().isReadingMessages());
        QVERIFY(!banner->isWaiting());

        view.setSession(sessions[2]);
        QTRY_COMPARE(view.chat().messages().size(), 4);
        // The count changes from 3 to 4, which arms the wait.
        QVERIFY(banner->isWaiting());
    }
};

// Creates the application object and runs each private slot as a test. The _data slot supplies the
// rows for the width test.
QTEST_MAIN(TestChatView)
#include "tst_ChatView.moc"
