/*
 * Checks the chat row widgets through their public accessors: MessageBubbleView, built from a
 * Message, an agent name, an optional Agent, an optional Session, a debug flag and a
 * ChatEnvironment; ThinkingBubbleView; and EmojiPickerView. The anonymous-namespace builders make
 * a two-member session ("Critic" A1, the facilitator, then "Writer" A2) and messages with id "M1"
 * in session "S1", so names, badges and signal arguments can be compared with fixed values.
 * Geometry tests resize or show the view before reading view.row(), which holds the computed rects
 * for the bubble, avatar, cards, blocks and chips. Popovers, menus, sheets and confirmation boxes
 * are reached through the view's own accessors, and each test closes or drops what it opened.
 */
#include "storage/DatabaseManager.h"
#include "storage/ProcessLogRepository.h"
#include "support/StorageFixture.h"
#include "ui/ChatViewFakes.h"
#include "ui/agents/AgentProfilePopover.h"
#include "ui/agents/AvatarView.h"
#include "ui/chat/AttachmentCardView.h"
#include "ui/chat/BubbleText.h"
#include "ui/chat/EmojiPickerView.h"
#include "ui/chat/MessageBubbleView.h"
#include "ui/chat/ThinkingBubbleView.h"
#include "ui/chat/WorkspaceArtifactCardView.h"
#include "ui/common/PopoverHost.h"
#include "ui/panels/ProcessDetailSheet.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// Sets only id, name and the facilitator flag; every other Agent field keeps its default.
Agent member(const QString &id, const QString &name, bool facilitator = false)
{
    Agent agent;
    agent.id = id;
    agent.name = name;
    agent.isFacilitator = facilitator;
    return agent;
}

// The id "S1" matches the sessionId that message() writes. Agent order matters because tests index
// s.agents[0] (Critic, facilitator) and s.agents[1] (Writer).
Session session(const QString &userName)
{
    Session result;
    result.id = QStringLiteral("S1");
    result.userName = userName;
    result.agents = {member(QStringLiteral("A1"), QStringLiteral("Critic"), true),
        member(QStringLiteral("A2"), QStringLiteral("Writer"))};
    return result;
}

// Every message gets the id "M1", which the signal checks compare against. A fixed createdAt makes
// timeText deterministic, and agentId is empty unless given.
Message message(MessageRole role, const QString &content, std::optional<QString> agentId = std::nullopt)
{
    Message result;
    result.id = QStringLiteral("M1");
    result.sessionId = QStringLiteral("S1");
    result.role = role;
    result.agentId = agentId;
    result.content = content;
    result.createdAt = QStringLiteral("2025-01-15T10:30:00Z");
    return result;
}

// An empty agentId is the user's own reaction: the chip tooltip lists it as "You", while an id
// outside the session lists as "Unknown".
Reaction reaction(const QString &emoji, std::optional<QString> agentId)
{
    Reaction result;
    result.emoji = emoji;
    result.agentId = agentId;
    return result;
}

using Kind = MessageRowLayout::BubbleKind;

// The user's text or the pieces of the Markdown blocks, in order.
QList<const ChatTextLayout *> contentTexts(const MessageBubbleView &view)
{
    QList<const ChatTextLayout *> texts;
    // Pieces of any role other than Content are skipped, so the list holds only message text in
    // layout order.
    for (const MessageRowLayout::Piece &piece : view.row().pieces())
        if (piece.role == MessageRowLayout::Piece::Role::Content)
            texts << piece.text.get();
    return texts;
}

void clickAt(QWidget &widget, const QRect &area)
{
    // Clicks the centre of a rect given in the widget's own coordinates, such as a rect from
    // row().
    QTest::mouseClick(&widget, Qt::LeftButton, {}, area.center());
}

QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

} // namespace

class TestMessageBubbleView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void userMessageStandsOnTheRightAsPlainText()
    {
        // The "**" markers and the mention are there to show that a user bubble keeps Markdown
        // literally and still highlights the mention.
        Message m = message(MessageRole::User, QStringLiteral("**太字** のまま @Critic へ"));
        MessageAttachment attachment;
        attachment.fileName = QStringLiteral("a.pdf");
        attachment.mimeType = QStringLiteral("application/pdf");
        m.attachments = {attachment};
        // No agent name, no Agent, debug off and a default environment: the plain user-row case.
        MessageBubbleView view(m, QString(), std::nullopt, session(QStringLiteral("花子")), false, {});
        // Sizing to sizeHint's height lets the whole row, card included, fit before any geometry
        // is read.
        view.resize(600, view.sizeHint().height());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QCOMPARE(view.bubbleKind(), Kind::User);
        QVERIFY(view.row().blocks().isEmpty());
        const QList<const ChatTextLayout *> texts = contentTexts(view);
        QCOMPARE(texts.size(), 1);
        // The text equals the raw content, so the "**" markers stay as typed.
        QCOMPARE(texts[0]->inlineText().text, m.content); // no Markdown
        // Exactly one highlighted range, for "@Critic".
        QCOMPARE(texts[0]->inlineText().ranges.size(), 1); // the mention
        QCOMPARE(view.row().nameText(), QStringLiteral("花子"));
        // User rows draw no avatar, so its rect is null.
        QVERIFY(view.row().avatarRect().isNull());
        QCOMPARE(view.findChildren<AttachmentCardView *>().size(), 1);
        // Right-aligned: the bubble ends at the row's right edge, the card inside it.
        const QRect bubble = view.row().bubbleRect();
        // QRect::right() is left + width - 1, so a bubble flush with a 600 px view ends at 599.
        QCOMPARE(bubble.right(), view.width() - 1);
        QVERIFY(bubble.left() >= 60);
        QVERIFY(bubble.contains(view.cards().value(0)->geometry()));
        // A file card takes the bubble's whole width, at least a readable one.
        QCOMPARE(view.cards().value(0)->width(), bubble.width() - 24);
        QVERIFY(view.cards().value(0)->width() >= 240);
    }

    void userWithoutNameIsYou()
    {
        MessageBubbleView view(message(MessageRole::User, QStringLiteral("hi")), QString(), std::nullopt,
            session(QString()), false, {});
        QCOMPARE(view.row().nameText(), QStringLiteral("You"));
    }

    void agentMessageStandsOnTheLeftWithMarkdown()
    {
        // The heading and the bold line parse into two Markdown blocks (see blocks().size()
        // below).
        Message m = message(MessageRole::Agent, QStringLiteral("# 結果\n**done**"), QStringLiteral("A1"));
        // 1234 ms is shown unscaled as "1234ms".
        m.metadata.executionTimeMs = 1234;
        WorkspaceArtifact artifact;
        artifact.fileName = QStringLiteral("out.md");
        artifact.filePath = QStringLiteral("/nowhere/out.md");
        m.metadata.workspaceFiles = QList<WorkspaceArtifact> {artifact};
        const Session s = session(QStringLiteral("花子"));
        // Passing the facilitator agent is what produces the "Facilitator" badge.
        MessageBubbleView view(m, QStringLiteral("Critic"), s.agents[0], s, false, {});
        view.resize(600, view.sizeHint().height());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QCOMPARE(view.bubbleKind(), Kind::Other);
        QCOMPARE(view.row().blocks().size(), 2);
        QCOMPARE(view.row().nameText(), QStringLiteral("Critic"));
        QCOMPARE(view.row().badgeText(), std::optional<QString>(QStringLiteral("Facilitator")));
        QCOMPARE(view.row().executionTimeText(), std::optional<QString>(QStringLiteral("1234ms")));
        QCOMPARE(view.row().timeText(), BubbleText::formatTime(m.createdAt));
        QCOMPARE(view.row().avatarRect().size(), QSize(34, 34));
        QCOMPARE(view.findChildren<WorkspaceArtifactCardView *>().size(), 1);
        QVERIFY(view.row().hasFilesTitle());
        const QRect bubble = view.row().bubbleRect();
        QVERIFY(bubble.left() > view.row().avatarRect().right());
        // Mirrors the user row: an agent bubble leaves at least 60 px free on the far side.
        QVERIFY(bubble.right() <= view.width() - 60);
        QVERIFY(bubble.contains(view.cards().value(0)->geometry()));
        // The blocks come after the card, inside the bubble.
        QVERIFY(view.row().blocks()[0].rect.top() > view.cards().value(0)->geometry().bottom());
        QVERIFY(bubble.contains(view.row().blocks()[1].rect));

        // Pressing the avatar shows the member's profile.
        clickAt(view, view.row().avatarRect());
        // The popover stays owned by the view and is closed explicitly so it does not outlive the
        // test.
        QVERIFY(view.profilePopover());
        QVERIFY(view.profilePopover()->findChild<AgentProfilePopover *>());
        view.profilePopover()->close();
    }

    void systemAndFormerMembersGetThePlaceholder_data()
    {
        // The role is stored as an int and turned back into the enum with MessageRole::Value.
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("agentName");
        QTest::addColumn<QString>("shown");
        QTest::newRow("system") << int(MessageRole::System) << QStringLiteral("Unknown")
                                << QStringLiteral("System");
        // An agent id ("GONE") that is not in the session and no Agent: the row uses the given
        // agentName, whereas a system row shows "System" whatever name is passed.
        QTest::newRow("left the session")
            << int(MessageRole::Agent) << QStringLiteral("Unknown") << QStringLiteral("Unknown");
    }

    void systemAndFormerMembersGetThePlaceholder()
    {
        QFETCH(int, role);
        QFETCH(QString, agentName);
        QFETCH(QString, shown);
        MessageBubbleView view(message(MessageRole::Value(role), QStringLiteral("x"), QStringLiteral("GONE")),
            agentName, std::nullopt, session(QString()), true, {});
        // heightForWidth lays the row out without showing the window.
        view.resize(600, view.heightForWidth(600));
        QCOMPARE(view.row().nameText(), shown);
        QCOMPARE(view.row().avatarRect().size(), QSize(34, 34));
        // With no Agent there is no badge, and the avatar click below opens nothing.
        QVERIFY(!view.row().agent());
        QCOMPARE(view.row().badgeText(), std::nullopt);
        clickAt(view, view.row().avatarRect());
        QVERIFY(!view.profilePopover());
    }

    void replyMentioningTheUserIsOutlined_data()
    {
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("outlined");
        // Only an "@" followed by the session's own user name outlines the bubble; a bare "@" with
        // an empty user name does not count as a mention.
        QTest::newRow("mentions") << QStringLiteral("花子") << QStringLiteral("@花子 さん、どう？") << true;
        QTest::newRow("other name") << QStringLiteral("花子") << QStringLiteral("@Writer どう？") << false;
        QTest::newRow("empty user name") << QString() << QStringLiteral("@ どう？") << false;
    }

    void replyMentioningTheUserIsOutlined()
    {
        QFETCH(QString, userName);
        QFETCH(QString, content);
        QFETCH(bool, outlined);
        const Session s = session(userName);
        MessageBubbleView view(message(MessageRole::Agent, content, QStringLiteral("A2")),
            QStringLiteral("Writer"), s.agents[1], s, false, {});
        // Outlined rows get their own kind, OtherMentioningUser, instead of Other.
        QCOMPARE(view.bubbleKind(), outlined ? Kind::OtherMentioningUser : Kind::Other);
    }

    void reactionsAreGroupedChips()
    {
        Message m = message(MessageRole::Agent, QStringLiteral("x"), QStringLiteral("A1"));
        // Two 👍 reactions (the user's and one from the unknown "ZZ") and one 🔥 from Writer.
        m.reactions = {reaction(QStringLiteral("🔥"), QStringLiteral("A2")),
            reaction(QStringLiteral("👍"), std::nullopt), reaction(QStringLiteral("👍"), QStringLiteral("ZZ"))};
        const Session s = session(QString());
        MessageBubbleView view(m, QStringLiteral("Critic"), s.agents[0], s, false, {});
        view.resize(600, view.heightForWidth(600));
        const QList<MessageRowLayout::Chip> &chips = view.row().chips();
        QCOMPARE(chips.size(), 2);
        // Equal emoji merge into one chip with a count; the 👍 chip comes first although 🔥 was
        // added first.
        QCOMPARE(chips[0].text, QStringLiteral("👍 2"));
        QCOMPARE(chips[0].tooltip, QStringLiteral("You, Unknown"));
        // A single reaction shows the emoji with no count.
        QCOMPARE(chips[1].text, QStringLiteral("🔥"));
        QCOMPARE(chips[1].tooltip, QStringLiteral("Writer"));
        // Under the bubble, side by side, the emoji button after them.
        QVERIFY(chips[0].rect.top() > view.row().bubbleRect().bottom());
        QVERIFY(chips[1].rect.left() > chips[0].rect.right());
        QVERIFY(view.row().emojiButtonRect().left() > chips[1].rect.right());
        // chipAt maps a point back to a chip index, here the 🔥 chip at index 1.
        QCOMPARE(view.row().chipAt(chips[1].rect.center()), 1);
    }

    void emojiButtonAppearsOnHoverAndPicks()
    {
        const Session s = session(QString());
        MessageBubbleView view(message(MessageRole::Agent, QStringLiteral("x"), QStringLiteral("A1")),
            QStringLiteral("Critic"), s.agents[0], s, false, {});
        view.resize(600, view.heightForWidth(600));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.emojiButtonOpacity(), 0.0);
        // Before any hover the button widget does not exist, and its opacity reads 0.
        QVERIFY(!view.emojiButton()); // made when first needed
        const QPointF inside = view.row().bubbleRect().center();
        // The view is a top-level window, so mapToGlobal gives both the scene and the global
        // position.
        QEnterEvent enter(inside, view.mapToGlobal(inside), view.mapToGlobal(inside));
        QApplication::sendEvent(&view, &enter);
        // QTRY_COMPARE is needed because the opacity reaches 1 over time, not at once.
        QTRY_COMPARE(view.emojiButtonOpacity(), 1.0);
        QCOMPARE(view.emojiButton()->geometry(), view.row().emojiButtonRect());

        // The spy has to exist before the click, or the emission would be missed.
        QSignalSpy chosen(&view, &MessageBubbleView::reactionChosen);
        QTest::mouseClick(view.emojiButton(), Qt::LeftButton);
        QVERIFY(view.emojiPopover());
        QVERIFY(view.emojiPopover()->isVisible());
        auto *picker = view.emojiPopover()->findChild<EmojiPickerView *>();
        QVERIFY(picker);
        // The picker offers 18 emoji, and button 10 is the heart used below.
        QCOMPARE(picker->buttons().size(), 18);
        QCOMPARE(picker->buttons()[10]->text(), QStringLiteral("❤️"));
        // Leaving the row keeps the button while the picker is open.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&view, &leave);
        // Waits long enough for a fade-out to have run, then checks that none happened while the
        // picker was open.
        QTest::qWait(250);
        QCOMPARE(view.emojiButtonOpacity(), 1.0);

        picker->buttons()[10]->click();
        // Picking emits reactionChosen(message id, emoji) once; the emoji is written with escapes
        // so the check does not depend on the source file's encoding.
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen[0][0].toString(), QStringLiteral("M1"));
        QCOMPARE(chosen[0][1].toString(), QString::fromUtf8("\u2764\uFE0F"));
        // The popover closes and the button then fades out, both after the click returns, so QTRY
        // is used.
        QTRY_VERIFY(!view.emojiPopover());
        QTRY_COMPARE(view.emojiButtonOpacity(), 0.0);
    }

    void pickerOffersEveryEmojiInOrder()
    {
        // The constructor arguments are not about content; the check only covers the emoji list
        // and its order.
        EmojiPickerView picker(6, 32, 4);
        QSignalSpy selected(&picker, &EmojiPickerView::selected);
        const QStringList expected = QStringLiteral(
            "👍 👎 🤔 💡 ❌ 🔥 👀 😂 🎯 ⚡ ❤️ 🙏 ✅ ⚠️ 🚀 💯 🤝 😮")
                                         .split(QLatin1Char(' '));
        QStringList shown;
        for (QToolButton *button : picker.buttons())
            shown << button->text();
        QCOMPARE(shown, expected);
        // Index 13 in the expected list is "⚠️", and clicking it emits selected with that string.
        picker.buttons()[13]->click();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected[0][0].toString(), QStringLiteral("⚠️"));
    }

    void contextMenuEntries_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("debug");
        QTest::addColumn<bool>("details");
        // The process-details entry appears only for agent or autonomous messages and only when
        // debug is on.
        QTest::newRow("agent, debug") << int(MessageRole::Agent) << true << true;
        QTest::newRow("autonomous, debug") << int(MessageRole::Autonomous) << true << true;
        QTest::newRow("agent, no debug") << int(MessageRole::Agent) << false << false;
        QTest::newRow("user, debug") << int(MessageRole::User) << true << false;
        QTest::newRow("system, debug") << int(MessageRole::System) << true << false;
    }

    void contextMenuEntries()
    {
        QFETCH(int, role);
        QFETCH(bool, debug);
        QFETCH(bool, details);
        // No agent id, no Agent and no session: the menu depends only on role and debug.
        MessageBubbleView view(message(MessageRole::Value(role), QStringLiteral("**raw** text")),
            QStringLiteral("A"), std::nullopt, std::nullopt, debug, {});
        // createContextMenu(nullptr) gives a parentless menu; the unique_ptr owns it and deletes
        // it when the test ends.
        std::unique_ptr<QMenu> menu(view.createContextMenu(nullptr));
        QStringList expected {QStringLiteral("Copy Text")};
        if (details)
            expected << QStringLiteral("プロセス詳細を表示");
        expected << QStringLiteral("-") << QStringLiteral("Delete Message");
        QCOMPARE(menuTexts(menu.get()), expected);

        QSignalSpy requested(&view, &MessageBubbleView::processDetailsRequested);
        if (details) {
            // Triggered only when the entry exists; in the other rows index 1 is the separator.
            menu->actions()[1]->trigger();
            QCOMPARE(requested.size(), 1);
        }
        menu->actions()[0]->trigger();
        // Copy puts the raw content on the clipboard, Markdown markers included.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("**raw** text"));
    }

    void processDetailsShowTheNewestRun()
    {
        StorageFixture storage;
        storage.addSession(QStringLiteral("S1"));
        storage.addAgent(
            QStringLiteral("A1"), QStringLiteral("Critic"), QStringLiteral("2026-01-01T00:00:00Z"));
        storage.addMessage(
            QStringLiteral("M1"), QStringLiteral("S1"), MessageRole::Agent, QStringLiteral("x"));
        storage.addMessage(
            QStringLiteral("M2"), QStringLiteral("S1"), MessageRole::Agent, QStringLiteral("y"));
        // Two runs for message M1; L2 starts five minutes after L1, so it is the newest.
        for (const auto &[id, start, command] :
            {std::tuple {QStringLiteral("L1"), QStringLiteral("2026-03-01T10:00:00Z"), QStringLiteral("old")},
                std::tuple {QStringLiteral("L2"), QStringLiteral("2026-03-01T10:05:00Z"),
                    QStringLiteral("claude")}}) {
            ProcessLog log;
            log.id = id;
            log.sessionId = QStringLiteral("S1");
            log.agentId = QStringLiteral("A1");
            log.messageId = QStringLiteral("M1");
            log.command = command;
            log.args = {QStringLiteral("-p"), QStringLiteral("hi")};
            log.stdoutPreview = QStringLiteral("out text");
            log.startTime = start;
            storage.manager().processLogs().insert(log);
        }
        ChatEnvironment environment;
        // The view asks this callback for a message's run; latestForMessage returns the newest
        // one, or nothing for a message without runs.
        environment.processLogOf = [&storage](const QString &messageId) {
            return storage.manager().processLogs().latestForMessage(messageId);
        };

        MessageBubbleView view(message(MessageRole::Agent, QStringLiteral("x"), QStringLiteral("A1")),
            QStringLiteral("Critic"), std::nullopt, std::nullopt, true, environment);
        view.show();
        std::unique_ptr<QMenu> menu(view.createContextMenu(nullptr));
        // Debug is on and the role is Agent, so index 1 is the process-details entry.
        menu->actions()[1]->trigger();
        auto *sheet = qobject_cast<ProcessDetailSheet *>(view.processSheet());
        QVERIFY(sheet);
        // The sheet shows L2, the newest run, not the first one inserted.
        QCOMPARE(sheet->log().id, QStringLiteral("L2"));
        QCOMPARE(
            sheet->findChild<QLabel *>(QStringLiteral("value Command"))->text(), QStringLiteral("claude"));
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("value Agent"))->text(), QStringLiteral("Critic"));
        QCOMPARE(sheet->findChild<QPlainTextEdit *>(QStringLiteral("stdoutText"))->toPlainText(),
            QStringLiteral("out text"));
        sheet->close();

        // M2 exists in storage but has no process log.
        Message other = message(MessageRole::Agent, QStringLiteral("y"), QStringLiteral("A1"));
        other.id = QStringLiteral("M2");
        MessageBubbleView without(
            other, QStringLiteral("Critic"), std::nullopt, std::nullopt, true, environment);
        without.showProcessDetails();
        // No run, so no sheet is created and processSheet() stays null.
        QVERIFY(!without.processSheet()); // no stored run: nothing opens
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("deletions");
        // The rows pick the dialog button by its visible text; only "Delete" emits
        // deleteConfirmed.
        QTest::newRow("Delete") << QStringLiteral("Delete") << 1;
        QTest::newRow("Cancel") << QStringLiteral("Cancel") << 0;
    }

    void deleteAsksFirst()
    {
        QFETCH(QString, button);
        QFETCH(int, deletions);
        MessageBubbleView view(message(MessageRole::User, QStringLiteral("x")), QString(), std::nullopt,
            std::nullopt, false, {});
        view.show();
        QSignalSpy deleted(&view, &MessageBubbleView::deleteConfirmed);
        // confirmDelete opens the box, and the view keeps it reachable through
        // deleteConfirmation().
        view.confirmDelete();
        QMessageBox *box = view.deleteConfirmation();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Delete this message?"));
        QPushButton *target = nullptr;
        for (QAbstractButton *candidate : box->buttons()) {
            if (candidate->text() == button)
                target = qobject_cast<QPushButton *>(candidate);
        }
        QVERIFY(target);
        target->click();
        QCOMPARE(deleted.size(), deletions);
        if (deletions)
            QCOMPARE(deleted[0][0].toString(), QStringLiteral("M1"));
        // The box goes away after the click returns, so the test polls.
        QTRY_VERIFY(!view.deleteConfirmation());
    }

    void thinkingRowPulsesOnceShown()
    {
        ThinkingBubbleView row(QStringLiteral("Agent"), std::nullopt);
        QCOMPARE(row.nameLabel()->text(), QStringLiteral("Agent"));
        // Without an Agent the avatar slot holds something other than an AvatarView.
        QVERIFY(!qobject_cast<AvatarView *>(row.avatarWidget()));
        // The pulse does not run until the row is shown.
        QVERIFY(!row.isAnimating());
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QVERIFY(row.isAnimating());

        ThinkingBubbleView member(
            QStringLiteral("Critic"), ::member(QStringLiteral("A1"), QStringLiteral("Critic")));
        QVERIFY(qobject_cast<AvatarView *>(member.avatarWidget()));
    }

    void dotsPulseInAWave_data()
    {
        QTest::addColumn<int>("dot");
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<double>("opacity");
        // The rows fit a 1200 ms cycle rising linearly from 0.3 to a peak of 1.0 at 600 ms, each
        // dot starting 200 ms after the one before; at 300 ms dot 0 is half-way: 0.3 + 0.5 × 0.7 =
        // 0.65.
        QTest::newRow("first dot at start") << 0 << 0 << 0.3;
        QTest::newRow("first dot at its peak") << 0 << 600 << 1.0;
        QTest::newRow("first dot back down") << 0 << 1200 << 0.3;
        QTest::newRow("second dot waits 200 ms") << 1 << 200 << 0.3;
        QTest::newRow("second dot peaks 200 ms later") << 1 << 800 << 1.0;
        QTest::newRow("third dot peaks 400 ms later") << 2 << 1000 << 1.0;
        QTest::newRow("half way") << 0 << 300 << 0.65;
    }

    void dotsPulseInAWave()
    {
        QFETCH(int, dot);
        QFETCH(int, elapsed);
        QFETCH(double, opacity);
        // Opacities are doubles, so they are compared within 1e-6 instead of exactly.
        QVERIFY(qAbs(ThinkingBubbleView::dotOpacity(dot, elapsed) - opacity) < 1e-6);
    }
};

// QTEST_MAIN creates the QApplication that widgets and the clipboard need.
QTEST_MAIN(TestMessageBubbleView)
#include "tst_MessageBubbleView.moc"
