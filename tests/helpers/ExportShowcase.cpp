// The main window with the export goldens' conversation open and the export sheet over it, for
// looking at it on a real display:
//   colloquin_export_showcase [dark|light] [markdown|html|minutes] [error]
// "error" also tries to save under a regular file, so that the sheet shows its error row.
#include "app/AppViewModel.h"
#include "app/ChatFixture.h"
#include "app/ToastManager.h"
#include "app/TutorialTargetRegistry.h"
#include "common/Clock.h"
#include "ui/ExportFixture.h"
#include "ui/chat/ChatView.h"
#include "ui/common/ThemeManager.h"
#include "ui/export/ExportSheet.h"
#include "ui/export/ExportSheetViewModel.h"
#include "ui/export/FormatButton.h"
#include "ui/shell/MainWindow.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

// The second argument is parsed as an export format, and a value it does not recognise leaves the
// sheet's format as it is; "error" may appear anywhere among the arguments.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ThemeManager theme(app, false);
    theme.setPreference(app.arguments().value(1) == QStringLiteral("light") ? ThemeManager::Preference::Light
                                                                            : ThemeManager::Preference::Dark);
    const std::optional<ExportFormat> format = ExportFormat::fromRawValue(app.arguments().value(2));
    const bool showError = app.arguments().contains(QStringLiteral("error"));

    ChatFixture fixture;
    DatabaseManager &db = fixture.storage.manager();
    const Session stored = ExportFixture::session();
    for (const Agent &agent : stored.agents)
        db.agents().insert(agent);
    // Stored as an agent but, unlike the ones above, never added to the session's members.
    Agent gone = ExportFixture::agent(QStringLiteral("GONE-7F3A"), QStringLiteral("Gone"),
        QStringLiteral("claude"), AgentAvatar::preset(QStringLiteral("ghost")));
    db.agents().insert(gone);
    // The session row is written with SQL, filling only these five columns from the fixture
    // session.
    db.db().execute(
        QStringLiteral("INSERT INTO sessions (id, title, purpose, conversation_style, created_at) "
                       "VALUES (?, ?, ?, ?, ?)"),
        {SQLiteValue::text(stored.id), SQLiteValue::text(stored.title),
            SQLiteValue::text(stored.purpose.rawValue()),
            SQLiteValue::text(stored.conversationStyle.rawValue()), SQLiteValue::text(stored.createdAt)});
    for (const Agent &agent : stored.agents)
        db.sessions().addAgent(stored.id, agent.id);
    // Each message's reactions are upserted after the message itself is inserted.
    for (const Message &message : ExportFixture::messages()) {
        db.messages().insert(message);
        for (const Reaction &reaction : message.reactions)
            db.reactions().upsert(reaction);
    }

    const ChatServices services = fixture.services();
    AppViewModel appViewModel(db);
    ToastManager toasts;
    SystemClock clock;
    TutorialTargetRegistry targets;
    ShellHooks hooks;
    hooks.chatScreen = [&](QWidget *parent, const Session &session) -> QWidget * {
        auto *chat = new ChatView(services, appViewModel, session, parent);
        // The sheet gets the system clock and the toast manager, and its third export service is
        // null.
        chat->setExportServices({&clock, &toasts, nullptr});
        return chat;
    };
    hooks.showSession = [](QWidget *screen, const Session &session) {
        if (auto *chat = qobject_cast<ChatView *>(screen))
            chat->setSession(session);
    };
    MainWindow window(appViewModel, toasts, targets, hooks);
    window.setGeometry(0, 0, 1200, 800);
    appViewModel.setSelectedSessionId(stored.id);
    window.show();

    QTemporaryDir dir;
    // Creates an empty regular file named "plain"; saving to "plain/…" later fails because a path
    // component is a file, not a folder.
    QFile plain(dir.filePath(QStringLiteral("plain")));
    if (plain.open(QIODevice::WriteOnly))
        plain.close();
    // After 800 ms the export sheet is opened and the chosen format's button is clicked; if the
    // chat or the sheet is missing, nothing happens.
    QTimer::singleShot(800, &window, [&] {
        auto *chat = window.findChild<ChatView *>();
        if (!chat)
            return;
        chat->showExportSheet();
        ExportSheet *sheet = chat->exportSheet();
        if (!sheet)
            return;
        if (format)
            sheet->formatButton(format->value())->click();
        if (showError) {
            // Bound to the sheet, so the failing save is skipped if the sheet is destroyed first;
            // dir is captured by reference and lives until main returns.
            QTimer::singleShot(1500, sheet,
                [sheet, &dir] { sheet->model().saveTo(dir.filePath(QStringLiteral("plain/議事録.md"))); });
        }
    });
    const int result = app.exec();
    fixture.engine.waitForIdle();
    return result;
}
