#include "app/AppViewModel.h"
#include "app/ChatFixture.h"
#include "ui/chat/AttachmentChipStrip.h"
#include "ui/chat/ChatView.h"
#include "ui/chat/MessageBubbleView.h"
#include "ui/chat/MessageInputView.h"
#include "ui/chat/MessageListView.h"
#include "ui/chat/ThinkingBubbleView.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// `count` messages alternating between the user and an agent, Japanese and English, some long.
void addConversation(ChatFixture &f, const QString &sessionId, const QString &agentId, int count)
{
    f.storage.manager().db().transaction([&] {
        for (int i = 0; i < count; ++i) {
            const bool user = i % 2 == 0;
            QString content = i % 3 == 0
                ? QStringLiteral("こんにちは、これは %1 番目のメッセージです。").arg(i)
                : QStringLiteral("Message number %1 with **bold** text.").arg(i);
            if (i % 7 == 0)
                content += QStringLiteral("\n\n") + QStringLiteral("長い段落のテキストです。").repeated(20);
            f.storage.addMessage(QStringLiteral("M%1").arg(i, 5, 10, QLatin1Char('0')), sessionId,
                user ? MessageRole::User : MessageRole::Agent, content,
                QStringLiteral("2026-01-01T10:%1:%2Z")
                    .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                    .arg(i % 60, 2, 10, QLatin1Char('0')),
                user ? std::nullopt : std::optional<QString>(agentId));
        }
    });
}

struct OneAgentSession
{
    Agent critic;
    Session session;
};

// Session "S1" with one agent and `messages` alternating user and agent messages.
OneAgentSession oneAgentSession(ChatFixture &f, int messages)
{
    const Agent critic = f.agent(QStringLiteral("A"));
    const Session session = f.addSession(QStringLiteral("S1"), {critic});
    addConversation(f, session.id, critic.id, messages);
    return {critic, session};
}

QStringList realisedIds(const ChatView &view)
{
    QStringList ids;
    for (MessageBubbleView *row : view.messageList()->realisedRows())
        ids << row->message().id;
    return ids;
}

struct ChatScreen
{
    explicit ChatScreen(ChatFixture &f, const Session &session)
        : app(f.storage.manager())
        , view(f.services(), app, session)
    {
        view.resize(800, 600);
        view.show();
    }

    AppViewModel app;
    ChatView view;
};

} // namespace

class TestChatView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aLongSessionRealisesOnlyTheRowsNearTheView()
    {
        ChatFixture f;
        const auto [critic, session] = oneAgentSession(f, 2000);
        ChatScreen screen(f, session);
        ChatView &view = screen.view;
        QCOMPARE(view.titleLabel()->text(), QStringLiteral("Title S1"));

        QTRY_COMPARE(view.chat().messages().size(), 2000);
        QTRY_VERIFY(realisedIds(view).contains(QStringLiteral("M01999")));
        const QStringList nearBottom = realisedIds(view);
        QVERIFY2(nearBottom.size() <= 30, qPrintable(QString::number(nearBottom.size())));
        QVERIFY(view.messageList()->isAtBottom());

        // Scrolling to the top builds the first rows and lets the last ones go.
        view.messageList()->verticalScrollBar()->setValue(0);
        const QStringList nearTop = realisedIds(view);
        QVERIFY(nearTop.contains(QStringLiteral("M00000")));
        QVERIFY(!nearTop.contains(QStringLiteral("M01999")));
        QVERIFY2(nearTop.size() <= 30, qPrintable(QString::number(nearTop.size())));
        // Rows sit one below the other without overlapping.
        const QList<MessageBubbleView *> rows = view.messageList()->realisedRows();
        for (int i = 1; i < rows.size(); ++i)
            QVERIFY(rows[i]->geometry().top() >= rows[i - 1]->geometry().bottom());

        // Scrolling a message to the centre finds it by id.
        view.messageList()->scrollToMessage(QStringLiteral("M01000"));
        QVERIFY(realisedIds(view).contains(QStringLiteral("M01000")));
    }

    void sendingFromTheComposerReachesTheEngineAndShowsTheMessage()
    {
        ChatFixture f;
        const auto [critic, session] = oneAgentSession(f, 40);
        ChatScreen screen(f, session);
        ChatView &view = screen.view;
        QTRY_COMPARE(view.chat().messages().size(), 40);
        QTRY_VERIFY(view.messageList()->isAtBottom());

        QVERIFY(!view.sendButton()->isEnabled());
        view.composer()->setPlainText(QStringLiteral("  "));
        QVERIFY(!view.sendButton()->isEnabled());
        view.composer()->setPlainText(QStringLiteral("レビューをお願いします"));
        QVERIFY(view.sendButton()->isEnabled());
        QTest::mouseClick(view.sendButton(), Qt::LeftButton);
        QVERIFY(view.composer()->toPlainText().isEmpty());
        QVERIFY(!view.sendButton()->isEnabled());

        QTRY_COMPARE(f.engine.userMessageCalls().size(), 1);
        QCOMPARE(f.engine.userMessageCalls()[0].content, QStringLiteral("レビューをお願いします"));
        QCOMPARE(f.engine.userMessageCalls()[0].sessionId, session.id);
        // The stored message appears as the last row, and the list followed it to the bottom.
        QTRY_COMPARE(view.chat().messages().size(), 41);
        QTRY_VERIFY(!view.messageList()->realisedRows().isEmpty()
            && view.messageList()->realisedRows().last()->message().content
                == QStringLiteral("レビューをお願いします"));
        QVERIFY(view.messageList()->isAtBottom());
        f.engine.waitForIdle();
    }

    void returnSendsAndShiftReturnBreaksTheLine()
    {
        ChatFixture f;
        const auto [critic, session] = oneAgentSession(f, 3);
        ChatScreen screen(f, session);
        ChatView &view = screen.view;
        QTRY_COMPARE(view.chat().messages().size(), 3);
        QPlainTextEdit *composer = view.composer();
        composer->setFocus();

        // Return on blank text sends nothing.
        QTest::keyClick(composer, Qt::Key_Return);
        QTest::keyClicks(composer, QStringLiteral("first"));
        QTest::keyClick(composer, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(composer, QStringLiteral("second"));
        QCOMPARE(composer->toPlainText(), QStringLiteral("first\nsecond"));
        QCOMPARE(f.engine.userMessageCalls().size(), 0);

        QTest::keyClick(composer, Qt::Key_Enter);
        QVERIFY(composer->toPlainText().isEmpty());
        QTRY_COMPARE(f.engine.userMessageCalls().size(), 1);
        QCOMPARE(f.engine.userMessageCalls()[0].content, QStringLiteral("first\nsecond"));
        f.engine.waitForIdle();
    }

    void sendingTakesTheAttachmentsAtOnceAndStopReachesTheEngine()
    {
        ChatFixture f;
        const auto [critic, session] = oneAgentSession(f, 3);
        ChatScreen screen(f, session);
        ChatView &view = screen.view;
        QTRY_COMPARE(view.chat().messages().size(), 3);
        QTemporaryDir folder;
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
        QVERIFY(view.chat().pendingAttachments().isEmpty());
        QCOMPARE(input->attachmentStrip()->chipCount(), 0);
        QTRY_COMPARE(f.engine.userMessageCalls().size(), 1);
        QCOMPARE(f.engine.userMessageCalls()[0].content, QString());
        QCOMPARE(f.engine.userMessageCalls()[0].attachmentPaths.size(), 1);

        // While the reply is on its way the stop button stops the session's runs.
        QVERIFY(input->stopButton()->isVisible() && !view.sendButton()->isVisible());
        QTest::mouseClick(input->stopButton(), Qt::LeftButton);
        QCOMPARE(f.engine.stopCalls().value(0), std::optional<QString>(session.id + QLatin1Char('-')));
        QVERIFY(!view.chat().isLoading());
        QVERIFY(view.sendButton()->isVisible());
        f.engine.release();
        f.engine.waitForIdle();
    }

    void thinkingRowsFollowTheListAndReadingHistoryIsNotInterrupted()
    {
        ChatFixture f;
        const auto [critic, session] = oneAgentSession(f, 40);
        ChatScreen screen(f, session);
        ChatView &view = screen.view;
        MessageListView *list = view.messageList();
        QTRY_COMPARE(view.chat().messages().size(), 40);
        QTRY_VERIFY(list->isAtBottom());

        // The user reads the start of the conversation while a reply is on its way.
        list->verticalScrollBar()->setValue(0);
        QVERIFY(!list->isAtBottom());
        using Step = FakeChatEngine::Step;
        f.engine.scriptUserMessage({Step::reportUser(), Step::thinking(critic.id, true), Step::hold(),
            Step::report(
                f.agentMessage(QStringLiteral("R1"), session.id, critic.id, QStringLiteral("返信です"))),
            Step::thinking(critic.id, false)});
        view.composer()->setPlainText(QStringLiteral("質問です"));
        view.send();

        QTRY_COMPARE(list->thinkingRows().size(), 1);
        QCOMPARE(list->thinkingRows()[0]->nameLabel()->text(), QStringLiteral("NameA"));
        QTRY_COMPARE(view.chat().messages().size(), 41);
        QCOMPARE(list->verticalScrollBar()->value(), 0);
        QVERIFY(realisedIds(view).contains(QStringLiteral("M00000")));

        f.engine.release();
        QTRY_COMPARE_WITH_TIMEOUT(view.chat().messages().size(), 42, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(list->thinkingRows().isEmpty(), 20000);
        list->scrollToBottom();
        QCOMPARE(list->realisedRows().last()->message().id, QStringLiteral("R1"));
        f.engine.waitForIdle();
    }

    void draftsStayWithTheirSessionAndTheViewModelIsKept()
    {
        ChatFixture f;
        const Agent critic = f.agent(QStringLiteral("A"));
        const Session first = f.addSession(QStringLiteral("S1"), {critic});
        const Session second = f.addSession(QStringLiteral("S2"), {critic});
        addConversation(f, first.id, critic.id, 3);
        f.storage.addMessage(
            QStringLiteral("B1"), second.id, MessageRole::User, QStringLiteral("Other session"));
        ChatScreen screen(f, first);
        ChatView &view = screen.view;
        ChatViewModel *chat = &view.chat();
        QTRY_COMPARE(view.chat().messages().size(), 3);

        view.composer()->setPlainText(QStringLiteral("下書き"));
        view.setSession(second);
        QCOMPARE(view.titleLabel()->text(), QStringLiteral("Title S2"));
        QVERIFY(view.composer()->toPlainText().isEmpty());
        QCOMPARE(&view.chat(), chat);
        QTRY_COMPARE(realisedIds(view), QStringList {QStringLiteral("B1")});

        view.setSession(first);
        QCOMPARE(view.composer()->toPlainText(), QStringLiteral("下書き"));
        QTRY_COMPARE(realisedIds(view).size(), 3);
    }
};

QTEST_MAIN(TestChatView)
#include "tst_ChatView.moc"
