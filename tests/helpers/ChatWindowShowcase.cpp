// The main window with a chat open over a temporary database, for looking at it on a real display:
//   colloquin_chat_window_showcase [dark|light] [body|loading|mention|slash|long]
// "body" also opens the search bar with a query, stores an error and lets the resume button appear;
// "loading" sends a message to a named member whose turn never starts (the facilitator is not
// asked, so nobody is shown thinking), so the "Thinking..." row stays; "mention"
// (with two attachments) or "slash" types into the composer; "long" adds a tool's long output
// by a member who has left, shown in part, and pastes a long line into the composer.
#include "app/AppViewModel.h"
#include "app/ChatFixture.h"
#include "app/ChatViewModel.h"
#include "app/ToastManager.h"
#include "app/TutorialTargetRegistry.h"
#include "ui/chat/ChatResumeBanner.h"
#include "ui/chat/ChatSearchBar.h"
#include "ui/chat/ChatView.h"
#include "ui/chat/ComposerTextEdit.h"
#include "ui/chat/DelayScheduler.h"
#include "ui/chat/MessageInputView.h"
#include "ui/common/ThemeManager.h"
#include "ui/shell/MainWindow.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Ends every wait at once, so the resume button shows without 30 seconds of idling.
class ImmediateScheduler final : public DelayScheduler
{
public:
    // Ignores the requested delay and queues the action for the next pass of the event loop;
    // because the timer is bound to context, Qt drops the action if that object is destroyed
    // before it runs.
    void schedule(std::chrono::milliseconds, QObject *context, std::function<void()> action) override
    {
        QTimer::singleShot(0, context, std::move(action));
    }
};

} // namespace

// The first argument picks the theme and the second the composer mode; a missing or unknown mode
// leaves just the chat open with its sixty messages.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ThemeManager theme(app, false);
    // Any first argument other than "light", including none, gives the dark theme.
    theme.setPreference(app.arguments().value(1) == QStringLiteral("light") ? ThemeManager::Preference::Light
                                                                            : ThemeManager::Preference::Dark);

    ChatFixture fixture;
    // The fixture reports Japanese as the system language, in line with the Japanese sample texts.
    fixture.systemLanguage = QStringLiteral("ja");
    StorageFixture &storage = fixture.storage;
    DatabaseManager &db = storage.manager();
    storage.addAgent(
        QStringLiteral("A1"), QStringLiteral("ファシリテーター"), QStringLiteral("2026-01-01T00:00:00Z"));
    storage.addAgent(QStringLiteral("A2"), QStringLiteral("Critic"), QStringLiteral("2026-01-01T00:00:01Z"));
    storage.addSession(QStringLiteral("S1"), QStringLiteral("設計レビュー会議"));
    db.sessions().addAgent(QStringLiteral("S1"), QStringLiteral("A1"));
    db.sessions().addAgent(QStringLiteral("S1"), QStringLiteral("A2"));
    // A1 leads the session; in the loop below it writes the third sample text, while A2 writes the
    // other agent replies.
    db.sessions().setFacilitator(QStringLiteral("S1"), QStringLiteral("A1"));
    // Five sample texts cycled over the sixty stored messages, with Markdown, a table, mentions
    // and a code block among them.
    const QStringList texts {
        QStringLiteral("@Critic この設計案をレビューしてください。"),
        QStringLiteral(
            "## レビュー結果\n全体として**よくまとまっています**。`snake_case` の命名は統一しましょう。\n\n"
            "| 項目 | 評価 |\n|---|---|\n| 性能 | 良い |\n| 可読性 | 普通 |"),
        QStringLiteral("ありがとうございます。次は @Critic の指摘を反映して進めます。"),
        QStringLiteral("了解です。修正版ができたら共有します。"),
        QStringLiteral("```cpp\nauto blocks = parseBlocks(text);\n```\nこの部分はもう少し短くできます。"),
    };
    for (int i = 0; i < 60; ++i) {
        // Kinds 0 and 3 are user messages with no agent id, kind 2 comes from A1, and kinds 1 and
        // 4 from A2; for example i = 7 gives kind 2, so the third text by A1.
        const int kind = i % int(texts.size());
        const bool user = kind == 0 || kind == 3;
        // Ids are padded to three digits and minutes to two, so i = 7 gives "M007" at minute 07; i
        // stays below 60, so the minute field never goes past 59.
        storage.addMessage(QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("S1"),
            user ? MessageRole::User : MessageRole::Agent, texts[kind],
            QStringLiteral("2026-01-01T10:%1:00Z").arg(i, 2, 10, QLatin1Char('0')),
            user ? std::nullopt
                 : std::optional<QString>(kind == 2 ? QStringLiteral("A1") : QStringLiteral("A2")));
    }

    const QString composerMode = app.arguments().value(2);
    if (composerMode == QStringLiteral("long")) {
        // A3 is stored as an agent but never added to S1's members, so the long message comes from
        // someone outside the session.
        storage.addAgent(QStringLiteral("A3"), QStringLiteral("ビルド係"), QStringLiteral("2026-01-01T00:00:02Z"));
        QString output;
        // size() counts UTF-16 units, so the loop stops after the first line that brings the text
        // to 300,000 or more; each line holds its number twice along with backticks, angle
        // brackets and an asterisk.
        for (int line = 0; output.size() < 300000; ++line)
            output += QStringLiteral("[%1] ビルド `step_%1` <target> 完了 (12 ms) * cached\n").arg(line);
        // Its timestamp is later than all sixty generated ones, so it is the newest message in the
        // chat.
        storage.addMessage(QStringLiteral("M999"), QStringLiteral("S1"), MessageRole::Agent, output,
            QStringLiteral("2026-01-01T11:00:00Z"), QStringLiteral("A3"));
    }

    const ChatServices services = fixture.services();

    AppViewModel appViewModel(db);
    ToastManager toasts;
    TutorialTargetRegistry targets;
    ShellHooks hooks;
    // Captures services and appViewModel by reference; both are declared before window, so they
    // outlive every ChatView the window builds.
    hooks.chatScreen = [&](QWidget *parent, const Session &session) -> QWidget * {
        return new ChatView(services, appViewModel, session, parent);
    };
    // Switching sessions reuses the existing ChatView; any other screen widget is left unchanged.
    hooks.showSession = [](QWidget *screen, const Session &session) {
        if (auto *chat = qobject_cast<ChatView *>(screen))
            chat->setSession(session);
    };
    MainWindow window(appViewModel, toasts, targets, hooks);
    window.setGeometry(0, 0, 1200, 800);
    appViewModel.setSelectedSessionId(QStringLiteral("S1"));
    window.show();
    // Kept in main's scope so the attachment files exist until main returns, when the directory
    // and its files are removed.
    QTemporaryDir files;
    if (composerMode == QStringLiteral("mention") || composerMode == QStringLiteral("slash")) {
        QImage picture(120, 80, QImage::Format_RGB32);
        picture.fill(QColor(80, 160, 90));
        picture.save(files.filePath(QStringLiteral("スクリーンショット.png")));
        QFile notes(files.filePath(QStringLiteral("議事録_2026-01-15.md")));
        if (notes.open(QIODevice::WriteOnly))
            notes.write("# notes");
        // Waiting 300 ms gives the window time to build its ChatView; if none is found the mode
        // does nothing.
        QTimer::singleShot(300, &window, [&] {
            auto *chat = window.findChild<ChatView *>();
            if (!chat)
                return;
            MessageInputView *input = chat->messageInput();
            // Focus goes to the editor first so the simulated keys land there.
            input->editor()->setFocus();
            if (composerMode == QStringLiteral("mention")) {
                input->addAttachment(files.filePath(QStringLiteral("スクリーンショット.png")));
                input->addAttachment(files.filePath(QStringLiteral("議事録_2026-01-15.md")));
                input->setText(QStringLiteral("修正版を確認してください "));
                // The "@" is sent as a key click after the text is set, so the editor receives it
                // as typed input.
                QTest::keyClicks(input->editor(), QStringLiteral("@"));
            } else {
                QTest::keyClicks(input->editor(), QStringLiteral("/"));
                QTest::keyClick(input->editor(), Qt::Key_Down);
            }
        });
    }
    if (composerMode == QStringLiteral("long")) {
        QTimer::singleShot(300, &window, [&] {
            auto *chat = window.findChild<ChatView *>();
            if (!chat)
                return;
            QString line;
            // One line of at least 100,000 characters with no newline, built from numbered
            // JSON-like fragments.
            for (int i = 0; line.size() < 100000; ++i)
                line += QStringLiteral("{\"id\":%1,\"名前\":\"項目_%1\"}").arg(i);
            chat->messageInput()->editor()->setFocus();
            chat->messageInput()->editor()->insertMessageText(line);
        });
    }
    // Declared in main's scope so it still exists when the body-mode timer hands it to the
    // ChatView.
    ImmediateScheduler immediate;
    if (composerMode == QStringLiteral("body")) {
        QTimer::singleShot(500, &window, [&] {
            auto *chat = window.findChild<ChatView *>();
            if (!chat)
                return;
            // Set before the error and banner changes, so any wait they start ends at once.
            chat->setDelayScheduler(immediate);
            chat->setShowSearchBar(true);
            chat->searchBar()->field()->setText(QStringLiteral("レビュー"));
            chat->chat().setError(
                QStringLiteral("メッセージの送信に失敗しました: データベースがロックされています"));
            // Going to false and back to true gives the banner a change from non-empty to empty,
            // even if it already held true.
            chat->resumeBanner()->setComposerEmpty(false);
            chat->resumeBanner()->setComposerEmpty(true);
        });
    }
    if (composerMode == QStringLiteral("loading")) {
        // The scripted turn reports the user's message and then holds without finishing, so the
        // thinking row stays.
        fixture.engine.scriptUserMessage({FakeChatEngine::Step::reportUser(), FakeChatEngine::Step::hold()});
        QTimer::singleShot(500, &window, [&] {
            if (auto *chat = window.findChild<ChatView *>()) {
                // The text names A2 directly, so the held turn is that member's and the
                // facilitator is not involved.
                chat->composer()->setPlainText(QStringLiteral("@Critic 続けてください"));
                chat->send();
            }
        });
    }
    const int result = app.exec();
    // Lets the engine settle after the window closes and before the fixture is destroyed.
    fixture.engine.waitForIdle();
    return result;
}
