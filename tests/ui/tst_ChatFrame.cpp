/*
 * Tests the chat screen's header and frame through its widgets. Each case builds a ChatFixture
 * with stored sessions and agents and wraps a ChatView in FramedChat, so that every
 * sessionsChanged reload hands the view its refreshed session. The case then clicks, types or
 * triggers actions and checks both the widgets and what the fixture's storage and engine recorded.
 * The cases cover the title, purpose badge, member strip, add popover and confirm sheet, leave
 * dialog, search and stop-all shortcuts, session switching with drafts and the debug flag, and
 * explaining a workspace file. Most cases wait for loaded() before acting, and the branches that
 * start agent work end by draining the engine with waitForIdle.
 */
#include "app/AppViewModel.h"
#include "app/ChatFixture.h"
#include "ui/agents/AvatarView.h"
#include "ui/chat/AgentAddConfirmSheet.h"
#include "ui/chat/AgentAddPopover.h"
#include "ui/chat/AgentAddRow.h"
#include "ui/chat/ChatHeaderView.h"
#include "ui/chat/ChatTitleView.h"
#include "ui/chat/ChatView.h"
#include "ui/chat/MemberMenu.h"
#include "ui/chat/MemberStripView.h"
#include "ui/chat/MessageListView.h"
#include "ui/chat/PurposeBadgeView.h"
#include "ui/chat/ThinkingBubbleView.h"
#include "ui/common/PopoverHost.h"
#include "ui/common/ThemeColors.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// A chat screen that, like the main window, is handed the shown session anew after every
// reload of the session list.
struct FramedChat
{
    // The view gets the same AppViewModel the test uses, so a reload of that model's session list
    // is what the connection below relays to the view.
    FramedChat(ChatFixture &f, const Session &session)
        : app(f.storage.manager())
        , view(f.services(), app, session)
    {
        // Only the entry whose id matches the shown session is pushed back. Other sessions in the
        // list are ignored, and if the shown session is no longer listed, nothing is pushed.
        QObject::connect(&app, &AppViewModel::sessionsChanged, &view, [this] {
            for (const Session &session : app.sessions()) {
                if (session.id == view.session().id)
                    view.setSession(session);
            }
        });
        // Shown and activated so that isVisibleTo checks and keyboard shortcuts act on a live
        // window.
        view.resize(900, 600);
        view.show();
        view.activateWindow();
    }

    // Polls until the chat model is neither loading nor reading messages, within QTest's default
    // timeout. It returns false on timeout, which is why callers wrap it in QVERIFY.
    bool loaded()
    {
        return QTest::qWaitFor(
            [this] { return !view.chat().isLoading() && !view.chat().isReadingMessages(); });
    }

    ChatHeaderView &header() { return *view.header(); }
    ChatTitleView &title() { return *view.header()->titleView(); }

    // Declared before view, so it is constructed before the view that receives it and destroyed
    // after it.
    AppViewModel app;
    ChatView view;
};

// Returns the first button whose text matches exactly, or nullptr when none does. The cast also
// yields nullptr for a matching button that is not a QPushButton.
QPushButton *buttonNamed(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text)
            return qobject_cast<QPushButton *>(button);
    }
    return nullptr;
}

// Reads the member ids from storage rather than from the view, in stored order. Dereferencing the
// lookup result assumes the session exists.
QStringList memberIds(ChatFixture &f, const QString &sessionId)
{
    QStringList ids;
    const Session session = *f.storage.manager().sessions().getSession(sessionId);
    for (const Agent &agent : session.agents)
        ids << agent.id;
    return ids;
}

} // namespace

class TestChatFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With one agent, the header shows the stored title and the purpose's display name, a visible
    // search button, a hidden export button and one avatar.
    void headerShowsTitlePurposeAndButtons()
    {
        ChatFixture f;
        const Session session = f.addSession(QStringLiteral("S1"), {f.agent(QStringLiteral("A"))});
        FramedChat chat(f, session);
        QCOMPARE(chat.title().label()->text(), QStringLiteral("Title S1"));
        QCOMPARE(chat.header().purposeBadge()->textLabel()->text(), session.purpose.displayName());
        QVERIFY(chat.header().searchButton()->isVisibleTo(&chat.view));
        QCOMPARE(chat.header().searchButton()->toolTip(), QStringLiteral("Search (Ctrl+F)"));
        QVERIFY(!chat.header().exportButton()->isVisibleTo(&chat.view));
        QCOMPARE(chat.header().memberStrip()->avatars().size(), 1);

        // The settings button exists only with something to open.
        QVERIFY(!chat.header().settingsButton()->isVisibleTo(&chat.view));
        QStringList opened;
        // Setting an opener makes the settings button appear. A click hands the opener the session
        // id, and an empty opener hides the button again.
        chat.view.setSessionSettingsOpener([&opened](const QString &id) { opened << id; });
        QVERIFY(chat.header().settingsButton()->isVisibleTo(&chat.view));
        QCOMPARE(chat.header().settingsButton()->toolTip(), QStringLiteral("Session Settings"));
        chat.header().settingsButton()->click();
        QCOMPARE(opened, QStringList {QStringLiteral("S1")});
        chat.view.setSessionSettingsOpener({});
        QVERIFY(!chat.header().settingsButton()->isVisibleTo(&chat.view));
    }

    void theHeaderFollowsAThemeSwitch()
    {
        ChatFixture f;
        QList<Agent> members;
        for (int i = 0; i < 6; ++i)
            members << f.agent(QStringLiteral("A%1").arg(i));
        // The dark palette is applied before the screen is built, so the first comparison checks
        // the colour the header takes on at construction.
        QApplication::setPalette(ThemeColors::palette(ThemeScheme::Dark));
        FramedChat chat(f, f.addSession(QStringLiteral("S1"), members));
        QLabel *purpose = chat.header().purposeBadge()->textLabel();
        QLabel *count = chat.header().memberStrip()->overflowLabel();
        const auto secondary
            = [](ThemeScheme scheme) { return ThemeColors::color(ColorToken::SecondaryText, scheme); };
        QCOMPARE(purpose->palette().color(QPalette::WindowText), secondary(ThemeScheme::Dark));

        // Switching to light afterwards must recolour both the purpose text and the overflow
        // count. QTRY allows the change to arrive through event delivery.
        QApplication::setPalette(ThemeColors::palette(ThemeScheme::Light));
        QTRY_COMPARE(purpose->palette().color(QPalette::WindowText), secondary(ThemeScheme::Light));
        QTRY_COMPARE(count->palette().color(QPalette::WindowText), secondary(ThemeScheme::Light));
        // Six members show as five avatars.
        QCOMPARE(chat.header().memberStrip()->avatars().size(), 5);
    }

    void aLongTitleIsCutAndNeverWidensTheScreen()
    {
        ChatFixture f;
        // Thirteen characters repeated 20 times make a 260-character title, far wider than the
        // 500-pixel view.
        const QString title = QStringLiteral("とても長いセッションの題名").repeated(20);
        f.storage.addSession(QStringLiteral("S1"), title);
        FramedChat chat(f, *f.storage.manager().sessions().getSession(QStringLiteral("S1")));
        chat.view.resize(500, 400);
        QTRY_COMPARE(chat.view.width(), 500);
        // A minimum size hint below 500 means the title cannot force the window to grow wider.
        QVERIFY(chat.view.minimumSizeHint().width() < 500);
        const QString shown = chat.title().label()->text();
        // The shown text ends in U+2026 (horizontal ellipsis), and with that character dropped it
        // is a prefix of the full title.
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(title.startsWith(shown.chopped(1)));
        QCOMPARE(chat.title().label()->toolTip(), title);
        // Editing starts from the whole title.
        chat.title().startEdit();
        QCOMPARE(chat.title().field()->text(), title);
    }

    // Each row gives the text typed, the title expected in storage and on the label, and whether
    // sessionsChanged fires once. Surrounding whitespace, including U+3000 and a tab, is trimmed
    // before comparing with the stored title, so a blank or unchanged entry writes nothing.
    void committingTheTitle_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("reloaded");
        QTest::newRow("new title, trimmed")
            << QStringLiteral(" \u3000設計レビュー\t") << QStringLiteral("設計レビュー") << true;
        QTest::newRow("blank keeps the old title")
            << QStringLiteral("  \u3000 ") << QStringLiteral("Title S1") << false;
        QTest::newRow("same title writes nothing")
            << QStringLiteral("Title S1 ") << QStringLiteral("Title S1") << false;
    }
    void committingTheTitle()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(bool, reloaded);
        ChatFixture f;
        const Session session = f.addSession(QStringLiteral("S1"), {f.agent(QStringLiteral("A"))});
        FramedChat chat(f, session);
        QVERIFY(chat.loaded());
        // The spy is created after loading, so it counts only reloads caused by the commit.
        QSignalSpy reloads(&chat.app, &AppViewModel::sessionsChanged);

        QTest::mouseDClick(chat.title().label(), Qt::LeftButton);
        QTRY_VERIFY(chat.title().isEditing());
        QCOMPARE(chat.title().field()->text(), QStringLiteral("Title S1"));
        chat.title().field()->setText(typed);
        QTest::keyClick(chat.title().field(), Qt::Key_Return);

        // The checks after Return do not wait, so ending the edit, the write and any reload must
        // all happen within the key press.
        QVERIFY(!chat.title().isEditing());
        QCOMPARE(f.storage.manager().sessions().getSession(session.id)->title, stored);
        QCOMPARE(reloads.size(), reloaded ? 1 : 0);
        QCOMPARE(chat.title().label()->text(), stored);
        // The view's own session copy carries the stored title as well; when a reload fires, it
        // gets there through FramedChat's relay.
        QCOMPARE(chat.view.session().title, stored);
    }

    void escapeKeepsTheStoredTitle()
    {
        ChatFixture f;
        const Session session = f.addSession(QStringLiteral("S1"), {f.agent(QStringLiteral("A"))});
        FramedChat chat(f, session);
        QTest::mouseDClick(chat.title().label(), Qt::LeftButton);
        QTRY_VERIFY(chat.title().isEditing());
        chat.title().field()->setText(QStringLiteral("捨てる題名"));
        // Escape drops the typed text, leaving both the label and storage at the old title.
        QTest::keyClick(chat.title().field(), Qt::Key_Escape);
        QVERIFY(!chat.title().isEditing());
        QCOMPARE(chat.title().label()->text(), QStringLiteral("Title S1"));
        QCOMPARE(f.storage.manager().sessions().getSession(session.id)->title, QStringLiteral("Title S1"));
        // A later edit starts again from the stored title.
        QTest::mouseDClick(chat.title().label(), Qt::LeftButton);
        QTRY_VERIFY(chat.title().isEditing());
        QCOMPARE(chat.title().field()->text(), QStringLiteral("Title S1"));
    }

    void addingAnAgentThroughThePopoverAndTheSheet_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("added");
        // Return confirms the confirmation sheet; Escape cancels it.
        QTest::newRow("Return adds") << int(Qt::Key_Return) << true;
        QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << false;
    }
    void addingAnAgentThroughThePopoverAndTheSheet()
    {
        QFETCH(int, key);
        QFETCH(bool, added);
        ChatFixture f;
        const Agent a = f.agent(QStringLiteral("A"));
        const Agent b = f.agent(QStringLiteral("B"));
        const Session session = f.addSession(QStringLiteral("S1"), {a});
        FramedChat chat(f, session);
        QVERIFY(chat.loaded());
        MemberStripView *strip = chat.header().memberStrip();

        QTest::mouseClick(strip->addButton(), Qt::LeftButton);
        QPointer<PopoverHost> popover = strip->addPopover();
        QVERIFY(popover);
        auto *content = qobject_cast<AgentAddPopover *>(popover->content());
        // A is already a member, and the single row offered turns out to be B, as the sheet's
        // agent check below shows.
        QCOMPARE(content->rows().size(), 1);
        AgentAddRow *row = content->rows()[0];
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        // QPointer becomes null once the popover is destroyed, so this waits for the click to
        // close it.
        QTRY_VERIFY(!popover);

        QPointer<AgentAddConfirmSheet> sheet = chat.header().addSheet();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->agent().id, b.id);
        QCOMPARE(sheet->addButton()->text(), QStringLiteral("追加する"));
        QTest::keyClick(sheet, Qt::Key(key));
        // The sheet is gone before the addition has run its course.
        QTRY_VERIFY(!sheet);

        if (added) {
            // On confirm, storage lists B after A, the first chat message announces B's arrival,
            // and the strip grows to two avatars. The engine is then drained.
            QTRY_COMPARE(memberIds(f, session.id), (QStringList {a.id, b.id}));
            QTRY_VERIFY(!chat.view.chat().messages().isEmpty());
            QCOMPARE(chat.view.chat().messages().first().content,
                QStringLiteral("NameB がセッションに参加しました"));
            QTRY_COMPARE(strip->avatars().size(), 2);
            f.engine.waitForIdle();
        } else {
            // Nothing is expected to happen here, so a short 20 ms wait gives any stray change a
            // chance to show before checking that storage and messages are untouched.
            QTest::qWait(20);
            QCOMPARE(memberIds(f, session.id), QStringList {a.id});
            QVERIFY(chat.view.chat().messages().isEmpty());
        }
    }

    void theLeaveDialog_data()
    {
        QTest::addColumn<QString>("answer"); // a button's text, or "close"
        QTest::addColumn<bool>("removed");
        QTest::newRow("leave") << QStringLiteral("退出させる") << true;
        QTest::newRow("cancel") << QStringLiteral("キャンセル") << false;
        QTest::newRow("dismissed") << QStringLiteral("close") << false;
    }
    void theLeaveDialog()
    {
        QFETCH(QString, answer);
        QFETCH(bool, removed);
        ChatFixture f;
        const Agent a = f.agent(QStringLiteral("A"));
        const Agent b = f.agent(QStringLiteral("B"));
        const Session session = f.addSession(QStringLiteral("S1"), {a, b});
        FramedChat chat(f, session);
        QVERIFY(chat.loaded());
        MemberStripView *strip = chat.header().memberStrip();
        QCOMPARE(strip->avatars().size(), 2);

        // Triggers the leave action from the member menu of the second agent, B. The header
        // exposes the message box this opens through leaveDialog.
        strip->createMemberMenu(chat.view.session().agents[1])->leaveAction()->trigger();
        QPointer<QMessageBox> box = chat.header().leaveDialog();
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("NameB を退出させますか？"));
        if (answer == QLatin1String("close"))
            box->reject();
        else
            buttonNamed(box, answer)->click();
        // Every answer, including a plain reject, closes the box.
        QTRY_VERIFY(!box);

        if (removed) {
            // Storage and the strip drop to one member, and the newest first message announces B
            // leaving.
            QTRY_COMPARE(memberIds(f, session.id), QStringList {a.id});
            QTRY_COMPARE(strip->avatars().size(), 1);
            QCOMPARE(chat.view.chat().messages().first().content,
                QStringLiteral("NameB がセッションから退出しました"));
            f.engine.waitForIdle();
        } else {
            QTest::qWait(20);
            QCOMPARE(memberIds(f, session.id), (QStringList {a.id, b.id}));
            QCOMPARE(strip->avatars().size(), 2);
        }
    }

    // Every view of the members follows a change as soon as it is stored, while the other
    // members' comments on it are still running.
    void membersShowAsSoonAsTheChangeIsStored()
    {
        ChatFixture f;
        const Agent a = f.agent(QStringLiteral("A"));
        const Agent b = f.agent(QStringLiteral("B"));
        const Session session = f.addSession(QStringLiteral("S1"), {a, b});
        FramedChat chat(f, session);
        QVERIFY(chat.loaded());
        MemberStripView *strip = chat.header().memberStrip();
        // holdComments keeps the engine from finishing the remaining members' comments, so every
        // check below sees state that exists while those comments are still pending.
        f.engine.holdComments = true;

        strip->createMemberMenu(chat.view.session().agents[1])->leaveAction()->trigger();
        buttonNamed(chat.header().leaveDialog(), QStringLiteral("退出させる"))->click();
        // By the time the removal reaches the engine as one executeAgents call, storage, the strip
        // and the app's session list already show one member.
        QTRY_COMPARE(f.engine.executeAgentsCalls().size(), 1);
        QCOMPARE(memberIds(f, session.id), QStringList {a.id});
        QCOMPARE(strip->avatars().size(), 1);
        QCOMPARE(chat.app.sessions().first().agents.size(), 1);

        QTest::mouseClick(strip->addButton(), Qt::LeftButton);
        auto *content = qobject_cast<AgentAddPopover *>(strip->addPopover()->content());
        // B, just removed, is the only agent offered for re-adding.
        QCOMPARE(content->rows().size(), 1);
        QCOMPARE(content->rows()[0]->agent().id, b.id);
        AgentAddRow *row = content->rows()[0];
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        QPointer<AgentAddConfirmSheet> sheet = chat.header().addSheet();
        QTest::keyClick(sheet, Qt::Key_Return);
        // The second executeAgents call belongs to the re-add. The strip and the app list already
        // show two members, although comments are still held.
        QTRY_COMPARE(f.engine.executeAgentsCalls().size(), 2);
        QCOMPARE(strip->avatars().size(), 2);
        QCOMPARE(chat.app.sessions().first().agents.size(), 2);

        // The returning member thinks under its own name and avatar.
        QStringList thinking;
        // On every change to the thinking set, this records the name on each thinking row and
        // checks that the row's avatar is an AvatarView.
        connect(&chat.view.chat(), &ChatViewModel::thinkingAgentIdsChanged, this, [&] {
            for (ThinkingBubbleView *row : chat.view.messageList()->thinkingRows()) {
                thinking << row->nameLabel()->text();
                QVERIFY(qobject_cast<AvatarView *>(row->avatarWidget()));
            }
        });
        // Two releases, one for each of the two held executeAgents calls.
        f.engine.release();
        f.engine.release();
        QTRY_VERIFY(thinking.contains(QStringLiteral("NameB")));
        // No thinking row may show the plain text Agent in place of B's name.
        QVERIFY(!thinking.contains(QStringLiteral("Agent")));
        f.engine.waitForIdle();
        QCOMPARE(memberIds(f, session.id), (QStringList {a.id, b.id}));
    }

    void ctrlFTogglesTheSearchBarAndEndsTheSearch()
    {
        ChatFixture f;
        const Session session = f.addSession(QStringLiteral("S1"), {f.agent(QStringLiteral("A"))});
        f.storage.addMessage(QStringLiteral("M1"), session.id, MessageRole::User, QStringLiteral("設計の話"));
        FramedChat chat(f, session);
        QVERIFY(chat.loaded());
        // The window must be active and the composer focused for the shortcut to reach the screen.
        QVERIFY(QTest::qWaitForWindowActive(&chat.view));
        chat.view.composer()->setFocus();

        // Ctrl+F in the composer opens the bar. A search is then run through the model so that
        // there is a query and a highlight to clear.
        QTest::keyClick(chat.view.composer(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(chat.view.showSearchBar());
        chat.view.chat().searchMessages(QStringLiteral("設計"));
        QTRY_COMPARE(chat.view.chat().searchResults().size(), 1);

        // The same key closes the bar and also clears the model's query and highlighted message.
        QTest::keyClick(chat.view.composer(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(!chat.view.showSearchBar());
        QVERIFY(chat.view.chat().searchQuery().isEmpty());
        QVERIFY(!chat.view.chat().highlightedMessageId());

        // The header's button does the same.
        chat.header().searchButton()->click();
        QVERIFY(chat.view.showSearchBar());
    }

    void stopAllShortcuts_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Two key combinations are checked for the same stop-all action.
        QTest::newRow("Ctrl+Shift+.") << int(Qt::Key_Period) << int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("Ctrl+>") << int(Qt::Key_Greater) << int(Qt::ControlModifier);
    }
    void stopAllShortcuts()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        ChatFixture f;
        const Session session = f.addSession(QStringLiteral("S1"), {f.agent(QStringLiteral("A"))});
        FramedChat chat(f, session);
        QVERIFY(chat.loaded());
        QVERIFY(QTest::qWaitForWindowActive(&chat.view));
        chat.view.composer()->setFocus();
        QTest::keyClick(chat.view.composer(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Every session's agents, not only this one's.
        QCOMPARE(f.engine.stopCalls(), (QList<std::optional<QString>> {std::nullopt}));
    }

    void theSameSessionOnlyRefreshesTheHeader()
    {
        ChatFixture f;
        const Agent a = f.agent(QStringLiteral("A"));
        const Session first = f.addSession(QStringLiteral("S1"), {a});
        FramedChat chat(f, first);
        QVERIFY(chat.loaded());
        // loadEpoch is captured so that an unchanged value later proves the messages were not
        // reloaded.
        const quint64 epoch = chat.view.chat().loadEpoch();
        chat.view.composer()->setPlainText(QStringLiteral("書きかけ"));

        // Same id, but with a new title, purpose and an extra agent.
        Session renamed = first;
        renamed.title = QStringLiteral("新しい題名");
        renamed.purpose = SessionPurpose::Brainstorm;
        renamed.agents << f.agent(QStringLiteral("B"));
        chat.view.setSession(renamed);
        QCOMPARE(chat.title().label()->text(), QStringLiteral("新しい題名"));
        QCOMPARE(chat.header().purposeBadge()->purpose(), SessionPurpose(SessionPurpose::Brainstorm));
        QCOMPARE(chat.header().memberStrip()->avatars().size(), 2);
        // The header follows the new values, while the messages stay unreloaded and the typed
        // draft survives.
        QCOMPARE(chat.view.chat().loadEpoch(), epoch);
        QCOMPARE(chat.view.composer()->toPlainText(), QStringLiteral("書きかけ"));
    }

    void anotherSessionSwapsDraftsAndReadsTheDebugFlagAgain_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("debug");
        // Only the exact lowercase string true turns debug mode on; TRUE and 1 leave it off.
        QTest::newRow("true") << QStringLiteral("true") << true;
        QTest::newRow("upper case") << QStringLiteral("TRUE") << false;
        QTest::newRow("one") << QStringLiteral("1") << false;
    }
    void anotherSessionSwapsDraftsAndReadsTheDebugFlagAgain()
    {
        QFETCH(QString, stored);
        QFETCH(bool, debug);
        ChatFixture f;
        const Agent a = f.agent(QStringLiteral("A"));
        const Session first = f.addSession(QStringLiteral("S1"), {a});
        const Session second = f.addSession(QStringLiteral("S2"), {a});
        FramedChat chat(f, first);
        QVERIFY(chat.loaded());
        QVERIFY(!chat.view.isDebugMode());
        // The setting is written after the screen is up, so only a later read can pick it up.
        f.storage.manager().settings().set(QStringLiteral("debug.processMonitor"), stored);
        // The same session again does not read the flag.
        chat.view.setSession(first);
        QVERIFY(!chat.view.isDebugMode());

        // An empty draft is kept as well as a written one.
        chat.view.setSession(second);
        QCOMPARE(chat.view.isDebugMode(), debug);
        QCOMPARE(chat.view.chat().sessionId(), std::optional<QString>(second.id));
        // The draft belongs to S2. Switching to S1 restores S1's empty draft, and switching back
        // restores S2's text.
        chat.view.composer()->setPlainText(QStringLiteral("S2 の下書き"));
        chat.view.setSession(first);
        QVERIFY(chat.view.composer()->toPlainText().isEmpty());
        chat.view.setSession(second);
        QCOMPARE(chat.view.composer()->toPlainText(), QStringLiteral("S2 の下書き"));
    }

    void explainingAWorkspaceFileSendsItsTextAndDiscardsTheDraft()
    {
        ChatFixture f;
        const Session session = f.addSession(QStringLiteral("S1"), {f.agent(QStringLiteral("A"))});
        // The file lives in a temporary directory that is removed when dir goes out of scope.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plan.md"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("# 計画\n手順 1").toUtf8());
        }
        {
            // A path already pending when the screen is built is left alone.
            AppViewModel app(f.storage.manager());
            app.setPendingExplainFilePath(path);
            ChatView view(f.services(), app, session);
            // Waits for message reading to finish, so any handling of the pending path would
            // already have run.
            QTRY_VERIFY(!view.chat().isReadingMessages());
            QCOMPARE(app.pendingExplainFilePath(), std::optional<QString>(path));
        }
        // The scoped screen sent no message to the engine.
        QVERIFY(f.engine.userMessageCalls().isEmpty());
        FramedChat chat(f, session);
        QVERIFY(chat.loaded());

        // The draft and the pending attachment are set so the checks below can show that both are
        // discarded and not sent.
        chat.view.composer()->setPlainText(QStringLiteral("送らない下書き"));
        PendingAttachment attachment;
        attachment.id = QStringLiteral("P1");
        attachment.fileName = QStringLiteral("a.png");
        chat.view.chat().setPendingAttachments({attachment});

        // On a live screen the path is taken up at once: the app's pending path is cleared, and
        // the composer and attachments are emptied before control returns.
        chat.app.setPendingExplainFilePath(path);
        QVERIFY(!chat.app.pendingExplainFilePath());
        QVERIFY(chat.view.composer()->toPlainText().isEmpty());
        QVERIFY(chat.view.chat().pendingAttachments().isEmpty());
        QTRY_COMPARE(f.engine.userMessageCalls().size(), 1);
        const auto call = f.engine.userMessageCalls()[0];
        QCOMPARE(call.sessionId, session.id);
        QVERIFY(call.attachmentPaths.isEmpty());
        // The message is the fixed request text, then a blank line, then the file's content
        // between a header line and an end line, each naming plan.md.
        QCOMPARE(call.content,
            QStringLiteral("ワークスペースファイル「plan.md」の内容を説明してください。"
                           "このファイルが会話の中でどのような経緯で作成されたかも含めて要約してください。"
                           "\n\n--- plan.md ---\n# 計画\n手順 1\n--- end of plan.md ---"));

        // The same path again is a new request.
        chat.app.setPendingExplainFilePath(path);
        QTRY_COMPARE(f.engine.userMessageCalls().size(), 2);
        f.engine.waitForIdle();
    }
};

QTEST_MAIN(TestChatFrame)
#include "tst_ChatFrame.moc"
