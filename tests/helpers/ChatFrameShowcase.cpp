// A chat screen with a full member strip, for looking at the header on a real display:
//   colloquin_chat_frame_showcase [dark|light] [plain|edit|popover|menu|sheet|leave] [picture.png]
// With a picture path it also saves the screen and every window over it, drawn by Qt itself (some
// X servers without a window manager never show a dialog's contents), and quits.
#include "app/AppViewModel.h"
#include "app/ChatFixture.h"
#include "ui/chat/ChatHeaderView.h"
#include "ui/chat/ChatTitleView.h"
#include "ui/chat/ChatView.h"
#include "ui/chat/MemberAvatarView.h"
#include "ui/chat/MemberMenu.h"
#include "ui/chat/MemberStripView.h"
#include "ui/common/ThemeManager.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ThemeManager theme(app, false);
    theme.setPreference(app.arguments().value(1) == QStringLiteral("light") ? ThemeManager::Preference::Light
                                                                            : ThemeManager::Preference::Dark);
    // Unknown modes match no branch below and behave like plain.
    const QString mode = app.arguments().value(2, QStringLiteral("plain"));

    ChatFixture fixture;
    fixture.systemLanguage = QStringLiteral("ja");
    StorageFixture &storage = fixture.storage;
    DatabaseManager &db = storage.manager();
    // Nine agents, A0 to A8; the second of each creation time follows the index.
    const QStringList names {QStringLiteral("ファシリテーター"), QStringLiteral("Critic"),
        QStringLiteral("設計士"), QStringLiteral("Mia"), QStringLiteral("テスター"), QStringLiteral("Scribe"),
        QStringLiteral("Muse"), QStringLiteral("新人エージェント"), QStringLiteral("Reviewer")};
    for (int i = 0; i < names.size(); ++i) {
        const QString id = QStringLiteral("A%1").arg(i);
        storage.addAgent(id, names[i], QStringLiteral("2026-01-01T00:00:0%1Z").arg(i));
    }
    storage.addSession(QStringLiteral("S1"), QStringLiteral("新機能の設計レビュー会議"));
    // Only A0 to A6 join S1, leaving A7 and A8 outside the session.
    for (int i = 0; i < 7; ++i)
        db.sessions().addAgent(QStringLiteral("S1"), QStringLiteral("A%1").arg(i));
    // A0 leads, A2 is muted in this session, and A3 (a member) and A8 (an outsider) are on
    // vacation, so the strip and the add list show each state.
    db.sessions().setFacilitator(QStringLiteral("S1"), QStringLiteral("A0"));
    db.sessions().setMuted(QStringLiteral("S1"), QStringLiteral("A2"), true);
    db.agents().setVacation(QStringLiteral("A3"), true);
    db.agents().setVacation(QStringLiteral("A8"), true);
    storage.addMessage(QStringLiteral("M1"), QStringLiteral("S1"), MessageRole::User,
        QStringLiteral("@Critic この設計案をレビューしてください。"));

    const ChatServices services = fixture.services();

    AppViewModel appViewModel(db);
    ChatView view(services, appViewModel, *db.sessions().getSession(QStringLiteral("S1")));
    // Requests to open the session settings are ignored.
    view.setSessionSettingsOpener([](const QString &) {});
    view.setGeometry(40, 40, 900, 560);
    view.show();

    // After 300 ms the requested state is opened: title editing, the add popover, the first
    // member's menu just below its avatar, the addition sheet for the app's eighth agent, or the
    // leave question for the session's fourth member.
    QTimer::singleShot(300, &view, [&] {
        ChatHeaderView *header = view.header();
        MemberStripView *strip = header->memberStrip();
        if (mode == QLatin1String("edit")) {
            header->titleView()->startEdit();
        } else if (mode == QLatin1String("popover")) {
            strip->openAddPopover();
        } else if (mode == QLatin1String("menu")) {
            MemberAvatarView *avatar = strip->avatars().value(0);
            strip->createMemberMenu(avatar->member())
                ->popup(avatar->mapToGlobal(QPoint(0, avatar->height())));
        } else if (mode == QLatin1String("sheet")) {
            header->confirmAddition(appViewModel.agents().value(7));
        } else if (mode == QLatin1String("leave")) {
            header->askToRemove(view.session().agents.value(3));
        }
    });
    const QString picture = app.arguments().value(3);
    if (!picture.isEmpty()) {
        // The capture runs at 1500 ms, after the 300 ms mode timer, so any window opened by the
        // mode is already showing.
        QTimer::singleShot(1500, &view, [&] {
            QPixmap canvas = view.grab();
            QPainter painter(&canvas);
            // Every other visible top-level window is painted onto the view's grab at its offset.
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (window == &view || !window->isVisible())
                    continue;
                // A window's own background, as the window system would show it.
                QPixmap shot(window->size());
                shot.fill(window->palette().color(QPalette::Window));
                window->render(&shot);
                // Converts to canvas coordinates: a window at (140, 100) over a view at (40, 40)
                // lands at (100, 60).
                const QPoint at = window->geometry().topLeft() - view.geometry().topLeft();
                painter.drawPixmap(at, shot);
                // Where a window manager would draw the frame.
                painter.setPen(window->palette().color(QPalette::Mid));
                // Shrinking the rectangle by one pixel keeps the outline inside the window's area.
                painter.drawRect(QRect(at, window->size()).adjusted(0, 0, -1, -1));
            }
            painter.end();
            canvas.save(picture);
            app.quit();
        });
    }
    const int result = app.exec();
    // Waits for the engine to go idle after the event loop ends, before main returns and the
    // fixture and views are destroyed.
    fixture.engine.waitForIdle();
    return result;
}
