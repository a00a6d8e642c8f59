/*
 * Qt Test cases for the memory panel widget: which state it shows for the selected session, how
 * group and row views render memories, how long content is clipped, and how deletions from row,
 * group and panel menus reach the agent_memories table. PanelFixture seeds a StorageFixture with
 * three agents, three sessions and four memories, then builds an AppViewModel and the panel inside
 * a shown 300x500 window. The tests switch sessions through setSelectedSessionId and read back
 * both the widgets and row counts from storage. A hidden panel does not reload, so it must be
 * shown again before its state reflects a new selection.
 */
#include "app/AppViewModel.h"
#include "storage/DatabaseManager.h"
#include "support/StorageFixture.h"
#include "ui/panels/ImportanceBar.h"
#include "ui/panels/MemoryAgentGroupView.h"
#include "ui/panels/MemoryPanelView.h"
#include "ui/panels/MemoryRowView.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Content falls back to a fixed prefix plus the id, so every memory gets distinct text.
// lastAccessed is set equal to createdAt.
AgentMemory memory(const QString &id, const QString &agentId, double importance, MemoryCategory category,
    std::optional<QString> about = std::nullopt, const QString &content = QString())
{
    AgentMemory m;
    m.id = id;
    m.agentId = agentId;
    m.category = category;
    m.content = content.isEmpty() ? QStringLiteral("内容 ") + id : content;
    m.importance = importance;
    m.createdAt = QStringLiteral("2026-01-01T00:00:00Z");
    m.lastAccessed = m.createdAt;
    m.aboutAgentId = std::move(about);
    return m;
}

// S1: Ann (no memories) then Bob (three); S2: Ann only; S3: no members. Xena is no member of
// any session and has one memory.
struct PanelFixture
{
    // Order matters here: memberships and memories are written before the AppViewModel is created
    // and reloadSessions runs, so the view model sees S1 and S2 with their members. The panel is a
    // child of the window, and showing the window shows it.
    PanelFixture()
    {
        storage.addAgent(QStringLiteral("A"), QStringLiteral("Ann"), QStringLiteral("2026-01-01T00:00:00Z"));
        storage.addAgent(QStringLiteral("B"), QStringLiteral("ボブ"), QStringLiteral("2026-01-02T00:00:00Z"));
        storage.addAgent(QStringLiteral("X"), QStringLiteral("Xena"), QStringLiteral("2026-01-03T00:00:00Z"));
        storage.addSession(QStringLiteral("S1"), QStringLiteral("一"));
        storage.addSession(QStringLiteral("S2"), QStringLiteral("二"));
        storage.addSession(QStringLiteral("S3"), QStringLiteral("三"));
        storage.db().execute(QStringLiteral("INSERT INTO session_agents (session_id, agent_id) VALUES "
                                            "('S1', 'A'), ('S1', 'B'), ('S2', 'A')"));
        MemoryRepository &repo = storage.manager().memories();
        // Importances of 1.0, 0.5 and 0.0 fix the row order top, mid, low and give a full and an
        // empty importance bar. The about targets are the user, a non-member (X) and a member (A).
        repo.insert(memory(QStringLiteral("b-top"), QStringLiteral("B"), 1.0, MemoryCategory::Emotion,
            QStringLiteral("user")));
        repo.insert(memory(QStringLiteral("b-mid"), QStringLiteral("B"), 0.5, MemoryCategory::Affinity,
            QStringLiteral("X"))); // about a non-member
        repo.insert(memory(QStringLiteral("b-low"), QStringLiteral("B"), 0.0, MemoryCategory::Relationship,
            QStringLiteral("A")));
        // Xena is never a session member, so her memory must survive every deletion in these
        // tests.
        repo.insert(memory(QStringLiteral("x-1"), QStringLiteral("X"), 0.5, MemoryCategory::Preference));
        app = std::make_unique<AppViewModel>(storage.manager());
        app->reloadSessions();
        panel = new MemoryPanelView(*app, storage.manager(), &window);
        window.resize(300, 500);
        panel->resize(window.size());
        window.show();
    }

    void select(const char *id) { app->setSelectedSessionId(QString::fromLatin1(id)); }

    // Counts agent_memories rows matching a WHERE clause spliced into the SQL. The default "1"
    // counts all rows. A count query always returns one row, and -1 appears only if that value is
    // not an integer.
    int stored(const QString &where = QStringLiteral("1"))
    {
        const auto row = storage.db().queryFirst(
            QStringLiteral("SELECT count(*) AS n FROM agent_memories WHERE ") + where);
        return int(row->cbegin()->asInteger().value_or(-1));
    }

    // Returns the agent names of the panel's group views in display order.
    QStringList groupNames() const
    {
        QStringList names;
        for (MemoryAgentGroupView *group : panel->groups())
            names.append(group->agent().name);
        return names;
    }

    // Members are destroyed in reverse order: the window goes first and deletes the panel with it,
    // then the app, then storage. The panel therefore never outlives the view model or the
    // database it reads.
    StorageFixture storage;
    std::unique_ptr<AppViewModel> app;
    QWidget window;
    MemoryPanelView *panel = nullptr;
};

QString labelText(QWidget *parent, const char *name)
{
    auto *label = parent->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<none>");
}

} // namespace

class TestMemoryPanelView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void statesFollowTheSelectedSession()
    {
        PanelFixture f;
        // The isVisible checks below hold only once the window is really exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));

        // No session: no agents, no count, no delete-all; a refresh keeps that.
        QCOMPARE(f.panel->state(), MemoryPanelView::State::NoAgents);
        QVERIFY(f.panel->emptyState()->isVisible());
        QCOMPARE(labelText(f.panel->emptyState(), "title"), QStringLiteral("エージェントなし"));
        QCOMPARE(labelText(f.panel->emptyState(), "caption"),
            QStringLiteral("セッションにエージェントを追加すると、記憶が表示されます。"));
        QVERIFY(!f.panel->countLabel()->isVisible());
        QVERIFY(!f.panel->deleteAllButton()->isVisible());
        // A refresh with no session selected stays in NoAgents.
        QTest::mouseClick(f.panel->refreshButton(), Qt::LeftButton);
        QCOMPARE(f.panel->state(), MemoryPanelView::State::NoAgents);

        // A session with no members shows the same state as no session at all.
        f.select("S3"); // a session without members
        QCOMPARE(f.panel->state(), MemoryPanelView::State::NoAgents);

        // S2's only member, Ann, has no memories, so the panel shows NoMemories instead of
        // NoAgents.
        f.select("S2"); // one member, without memories
        QCOMPARE(f.panel->state(), MemoryPanelView::State::NoMemories);
        QCOMPARE(labelText(f.panel->emptyState(), "title"), QStringLiteral("記憶なし"));
        QCOMPARE(labelText(f.panel->emptyState(), "caption"),
            QStringLiteral("エージェントが会話すると、記憶が蓄積されます。"));
        QVERIFY(!f.panel->countLabel()->isVisible());
        QVERIFY(!f.panel->deleteAllButton()->isVisible());

        // Groups are listed only for agents with memories, so Ann is left out and Bob's group
        // counts 3.
        f.select("S1"); // only the second member has memories
        QCOMPARE(f.panel->state(), MemoryPanelView::State::List);
        QCOMPARE(f.groupNames(), QStringList {QStringLiteral("ボブ")});
        QVERIFY(f.panel->countLabel()->isVisible());
        QCOMPARE(f.panel->countLabel()->text(), QStringLiteral("3件"));
        QVERIFY(f.panel->deleteAllButton()->isVisible());
        MemoryAgentGroupView *group = f.panel->groups().first();
        QCOMPARE(group->countLabel()->text(), QStringLiteral("3件"));
        // A collapsed group builds no rows; they appear once it is expanded.
        QVERIFY(!group->isExpanded()); // collapsed when first shown
        QVERIFY(group->rows().isEmpty());

        // While hidden nothing is read; showing again reads afresh.
        f.panel->hide();
        // The panel is hidden, so selecting S2 leaves it showing S1's List state until it is shown
        // again.
        f.select("S2");
        QCOMPARE(f.panel->state(), MemoryPanelView::State::List);
        f.panel->show();
        QCOMPARE(f.panel->state(), MemoryPanelView::State::NoMemories);
    }

    void rowsShowCategoryAboutAndImportance()
    {
        PanelFixture f;
        // The user name is changed in SQL, so reloadSessions must run before the panel can pick it
        // up.
        f.storage.db().execute(QStringLiteral("UPDATE sessions SET user_name = 'ユキ' WHERE id = 'S1'"));
        f.app->reloadSessions();
        f.select("S1");
        MemoryAgentGroupView *group = f.panel->groups().first();
        // Clicking the header expands the group and builds its rows.
        QTest::mouseClick(group->header(), Qt::LeftButton);
        QVERIFY(group->isExpanded());
        const QList<MemoryRowView *> rows = group->rows();
        QCOMPARE(rows.size(), 3);
        // Most important first; about the user (named), a non-member (no line), a member.
        QCOMPARE(rows[0]->memory().id, QStringLiteral("b-top"));
        QCOMPARE(labelText(rows[0], "categoryChip"), QStringLiteral("感情"));
        // A memory about the user shows the session's user name.
        QCOMPARE(labelText(rows[0], "about"), QStringLiteral("→ ユキ"));
        QCOMPARE(labelText(rows[1], "categoryChip"), QStringLiteral("相性"));
        // A memory about a non-member gets no about label at all, rather than an empty one.
        QCOMPARE(labelText(rows[1], "about"), QStringLiteral("<none>"));
        QCOMPARE(labelText(rows[2], "categoryChip"), QStringLiteral("関係"));
        QCOMPARE(labelText(rows[2], "about"), QStringLiteral("→ Ann"));

        // An importance of 1.0 must fill the whole bar, and 0.0 must fill none of it.
        auto *full = rows[0]->findChild<ImportanceBar *>();
        auto *empty = rows[2]->findChild<ImportanceBar *>();
        // Polled, because the bar gets a real width only after layout events are processed.
        QTRY_VERIFY(full->width() > 0);
        QCOMPARE(full->fillWidth(), qreal(full->width()));
        QCOMPARE(empty->fillWidth(), 0.0);

        // Without a user name the user is "ユーザー".
        f.storage.db().execute(QStringLiteral("UPDATE sessions SET user_name = '' WHERE id = 'S1'"));
        // Both the session reload and a refresh click are needed before the panel reads the
        // cleared name. The group still has rows afterwards, so its expanded state survives the
        // refresh.
        f.app->reloadSessions();
        QTest::mouseClick(f.panel->refreshButton(), Qt::LeftButton);
        QCOMPARE(labelText(f.panel->groups().first()->rows().first(), "about"), QStringLiteral("→ ユーザー"));
    }

    // A third short line is merged into the second instead of being dropped. Because the joined
    // line still fits, no ellipsis is added.
    void contentIsCutAfterTwoLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("ellipsis");
        QTest::newRow("short: one line as is") << QStringLiteral("コーヒーが好き") << 1 << false;
        QTest::newRow("a line break keeps two lines") << QStringLiteral("一行目\n二行目") << 2 << false;
        QTest::newRow("long: two lines, the second cut")
            << QStringLiteral("ユーザーは朝に濃いコーヒーを飲み、午後は緑茶を好む。").repeated(6) << 2
            << true;
        QTest::newRow("three short lines: the third joins the cut second")
            << QStringLiteral("a\nb\nc") << 2 << false;
    }
    // clipToLines is static, so it is tested without a row. It takes an 11-pixel font, a width of
    // 160 and at most 2 lines. Every returned line must fit the width by QFontMetrics, and U+2026
    // ends the text only when something was cut.
    void contentIsCutAfterTwoLines()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(bool, ellipsis);
        QFont font;
        font.setPixelSize(11);
        const int width = 160;
        const QString clipped = MemoryRowView::clipToLines(text, font, width, 2);
        const QStringList shown = clipped.split(QLatin1Char('\n'));
        QCOMPARE(shown.size(), lines);
        for (const QString &line : shown)
            QVERIFY2(QFontMetrics(font).horizontalAdvance(line) <= width, qPrintable(line));
        QCOMPARE(clipped.endsWith(QChar(0x2026)), ellipsis);
    }

    void deletingFromRowAndGroupMenus()
    {
        PanelFixture f;
        f.select("S1");
        MemoryAgentGroupView *group = f.panel->groups().first();
        // The group is expanded up front so that row views exist to build menus from.
        group->setExpanded(true);

        // One memory: gone from the table at once, without a confirmation; the group stays open.
        QMenu *menu = group->rows().at(1)->buildMenu();
        // Row 1 is b-mid, the middle of the importance order.
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("この記憶を削除"));
        menu->actions().first()->trigger();
        delete menu;
        // Only b-mid is gone: the total falls from 4 to 3, and the panel's count drops to 2.
        QCOMPARE(f.stored(QStringLiteral("id = 'b-mid'")), 0);
        QCOMPARE(f.stored(), 3);
        QCOMPARE(f.panel->countLabel()->text(), QStringLiteral("2件"));
        // The group is taken from the panel again instead of reusing the earlier pointer.
        group = f.panel->groups().first();
        QVERIFY(group->isExpanded());
        QCOMPARE(group->rows().size(), 2);

        // All of the agent's memories, from the group's menu, at once.
        menu = group->buildMenu();
        // The group menu's first action names the agent and removes all of that agent's memories.
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("ボブの記憶を全削除"));
        menu->actions().first()->trigger();
        delete menu;
        // Bob's memories are gone and Xena's remain. S1 still has members, so the panel shows
        // NoMemories, not NoAgents.
        QCOMPARE(f.stored(QStringLiteral("agent_id = 'B'")), 0);
        QCOMPARE(f.stored(QStringLiteral("agent_id = 'X'")), 1);
        QVERIFY(f.panel->groups().isEmpty());
        QCOMPARE(f.panel->state(), MemoryPanelView::State::NoMemories);
    }

    void deleteAllAsksFirstAndTouchesOnlyListedAgents()
    {
        PanelFixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.select("S1");

        // The box can be built directly, and the cancel button is found by objectName. Cancelling
        // deletes nothing: all four rows stay and the list remains.
        QMessageBox *box = f.panel->confirmDeleteAll();
        QCOMPARE(box->text(), QStringLiteral("全てのエージェントの記憶を削除しますか？"));
        box->findChild<QPushButton *>(QStringLiteral("cancelDeleteAll"))->click();
        QCOMPARE(f.stored(), 4);
        QCOMPARE(f.panel->state(), MemoryPanelView::State::List);

        // Clicking the button opens a new box. The earlier cancelled box may still be a child of
        // the window, so only the visible box with that objectName is used.
        QTest::mouseClick(f.panel->deleteAllButton(), Qt::LeftButton);
        box = nullptr;
        for (QMessageBox *shown :
            f.window.findChildren<QMessageBox *>(QStringLiteral("deleteAllConfirmation"))) {
            if (shown->isVisible())
                box = shown;
        }
        QVERIFY(box);
        QCOMPARE(box->findChild<QPushButton *>(QStringLiteral("confirmDeleteAll"))->text(),
            QStringLiteral("全て削除"));
        box->findChild<QPushButton *>(QStringLiteral("confirmDeleteAll"))->click();
        // Only agents listed in the panel are cleared, which here means Bob; Xena is not a member
        // of S1 and keeps her memory.
        QCOMPARE(f.stored(QStringLiteral("agent_id = 'B'")), 0);
        QCOMPARE(f.stored(QStringLiteral("agent_id = 'X'")), 1); // not a member
        QCOMPARE(f.panel->state(), MemoryPanelView::State::NoMemories);
        QVERIFY(!f.panel->deleteAllButton()->isVisible());
    }
};

// QTEST_MAIN creates the QApplication that these widget tests need.
QTEST_MAIN(TestMemoryPanelView)
#include "tst_MemoryPanelView.moc"
