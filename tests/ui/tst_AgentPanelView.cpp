/*
 * Exercises the agent side panel: its two tabs, the empty states, the agent cards, the context
 * menu's vacation, delete and edit actions, the selection colours, the editor and creation wizard,
 * and the connectors tab. init gives each test a fresh storage fixture and process manager.
 * makePanel then builds the list view model with a tool search path limited to an empty temporary
 * directory, so connector detection finds nothing. The panel's app-reload callback only counts
 * calls in m_appReloads, which the tests read to see whether an action asked the whole app to
 * reload.
 */
#include "app/TutorialTargetRegistry.h"
#include "connectors/ProcessManager.h"
#include "runner/AgentConnectionTest.h"
#include "runner/AgentTurnRunner.h"
#include "storage/ConnectorRepository.h"
#include "storage/SQLiteDatabase.h"
#include "support/QuietTurnRunner.h"
#include "support/StorageFixture.h"
#include "ui/agents/AgentCardView.h"
#include "ui/agents/AgentEditorSheet.h"
#include "ui/agents/AgentListViewModel.h"
#include "ui/agents/AgentPanelView.h"
#include "ui/agents/AvatarView.h"
#include "ui/agents/ConnectorCardView.h"
#include "ui/agents/wizard/AgentCreationWizardSheet.h"
#include "ui/AgentWizardFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Maps each action to its text and each separator to "-", so a menu's whole layout compares as one
// list.
QStringList actionTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *action : menu->actions())
        out.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

} // namespace

class TestAgentPanelView : public QObject
{
    Q_OBJECT

    std::unique_ptr<StorageFixture> m_storage;
    // Recreated by init for each test and handed to the model by reference.
    std::unique_ptr<ProcessManager> m_processes;
    QuietTurnRunner m_runner;
    QTemporaryDir m_tools; // no tools: detection finds nothing
    // Recreated by each makePanel call. The panel holds it by reference, and each test's panel
    // goes out of scope before cleanup resets it.
    std::unique_ptr<AgentListViewModel> m_model;
    // The panel registers its coach-mark widgets here, and destroying the panel must remove them
    // again.
    TutorialTargetRegistry m_targets;
    // Counts calls to the panel's app-reload callback; init resets it to zero.
    int m_appReloads = 0;

    // The model's detection context searches only the empty temporary directory. Agents are loaded
    // only after the panel has been built and sized to 260 by 400.
    std::unique_ptr<AgentPanelView> makePanel()
    {
        CLIDetector::Context context;
        context.searchPath = {m_tools.path()};
        m_model = std::make_unique<AgentListViewModel>(
            m_storage->manager(), *m_processes, m_runner, [] {}, context);
        auto panel = std::make_unique<AgentPanelView>(*m_model, &m_targets, [this] { ++m_appReloads; });
        panel->resize(260, 400);
        m_model->loadAgents();
        return panel;
    }

    // Reads the vacation column straight from the agents table, bypassing the model, and yields -1
    // when the value is not an integer. The id is pasted into the SQL, so it must be one of the
    // tests' plain ids.
    int vacationFlag(const QString &id)
    {
        return int(
            m_storage->db()
                .queryFirst(QStringLiteral("SELECT is_on_vacation AS v FROM agents WHERE id = '%1'").arg(id))
                ->value(QStringLiteral("v"))
                .asInteger()
                .value_or(-1));
    }

private Q_SLOTS:
    void init()
    {
        // A new fixture per test keeps agents, sessions and connectors from leaking between tests.
        m_storage = std::make_unique<StorageFixture>();
        m_processes = std::make_unique<ProcessManager>(std::chrono::milliseconds(500));
        m_appReloads = 0;
    }
    void cleanup()
    {
        // The model goes first because it holds references into the process manager and the
        // storage manager.
        m_model.reset();
        m_processes.reset();
        m_storage.reset();
    }

    void tabsAreAnExclusivePairAndSwitchTheContent()
    {
        auto panel = makePanel();
        QAbstractButton *agents = panel->tabButton(AgentPanelView::Tab::agents);
        QAbstractButton *connectors = panel->tabButton(AgentPanelView::Tab::connectors);
        QCOMPARE(agents->text(), QStringLiteral("エージェント"));
        QCOMPARE(connectors->text(), QStringLiteral("コネクター"));
        QVERIFY(agents->isCheckable() && agents->isChecked() && !connectors->isChecked());
        QTest::mouseClick(connectors, Qt::LeftButton);
        QCOMPARE(panel->selectedTab(), AgentPanelView::Tab::connectors);
        QVERIFY(!agents->isChecked());
        // The content is a stacked widget whose current page follows the selected tab.
        QCOMPARE(static_cast<QStackedWidget *>(panel->content())->currentWidget(), panel->connectorsPage());
        QTest::mouseClick(agents, Qt::LeftButton);
        QCOMPARE(panel->selectedTab(), AgentPanelView::Tab::agents);
        // The coach marks find the content and the add button.
        QCOMPARE(m_targets.target(TutorialTarget::AgentList), panel->content());
        QCOMPARE(m_targets.target(TutorialTarget::AddAgent), panel->addButton());
        // Destroying the panel clears its registered targets, so the registry returns null for
        // them afterwards.
        panel.reset();
        QVERIFY(!m_targets.target(TutorialTarget::AgentList));
    }

    void emptyListShowsTheEmptyStateUntilAnAgentExists()
    {
        auto panel = makePanel();
        panel->show();
        QVERIFY(panel->emptyState()->isVisible());
        QVERIFY(!panel->agentList()->isVisible());
        QCOMPARE(panel->emptyState()->findChild<QLabel *>()->text(), QStringLiteral("No agents configured"));
        QCOMPARE(panel->detectButton()->text(), QStringLiteral("Detect Connectors"));
        QSignalSpy detecting(m_model.get(), &AgentListViewModel::isDetectingConnectorsChanged);
        // Showing the panel may already have started detection, so the button is clicked only when
        // none is running. Either way the test then waits for detection to end.
        if (!m_model->isDetectingConnectors())
            QTest::mouseClick(panel->detectButton(), Qt::LeftButton);
        QTRY_VERIFY(!m_model->isDetectingConnectors());

        // Adding a row and reloading is enough to hide the empty state and fill the list with one
        // card.
        m_storage->addAgent(
            QStringLiteral("A1"), QStringLiteral("さくら"), QStringLiteral("2026-01-01T00:00:00Z"));
        m_model->loadAgents();
        QVERIFY(!panel->emptyState()->isVisible());
        QCOMPARE(panel->agentList()->count(), 1);
    }

    // Each row gives a connector command, the two flags, a persona name and the connector label
    // the card should show. A command the card does not know is shown unchanged.
    void cardsShowNameConnectorFlagsAndPersona_data()
    {
        QTest::addColumn<QString>("connector");
        QTest::addColumn<bool>("vacation");
        QTest::addColumn<bool>("facilitator");
        QTest::addColumn<QString>("persona");
        QTest::addColumn<QString>("shownConnector");
        QTest::newRow("plain") << "claude" << false << false << ""
                               << "Claude Code";
        QTest::newRow("vacation and facilitator") << "codex" << true << true << "先生"
                                                  << "Codex CLI";
        QTest::newRow("unknown command") << "mytool" << false << true << ""
                                         << "mytool";
    }
    void cardsShowNameConnectorFlagsAndPersona()
    {
        QFETCH(QString, connector);
        QFETCH(bool, vacation);
        QFETCH(bool, facilitator);
        QFETCH(QString, persona);
        QFETCH(QString, shownConnector);
        Agent agent;
        agent.id = QStringLiteral("A1");
        // A long name, which must stay on one line because the name label does not wrap.
        agent.name = QStringLiteral("とても長い名前のエージェントです、一行に収まります");
        agent.connector = connector;
        agent.isOnVacation = vacation;
        agent.isFacilitator = facilitator;
        agent.personaName = persona;
        AgentCardView card(agent);
        card.resize(240, 40);
        card.show();
        QCOMPARE(card.connectorLabel()->text(), shownConnector);
        QVERIFY(!card.nameLabel()->wordWrap());
        // The vacation tag, moon badge and avatar graphics effect exist only for an agent on
        // vacation. The star exists only for a facilitator, and the persona label only for a
        // non-empty persona name.
        QCOMPARE(bool(card.vacationTag()), vacation);
        QCOMPARE(bool(card.moonBadge()), vacation);
        QCOMPARE(bool(card.facilitatorStar()), facilitator);
        QCOMPARE(bool(card.avatarView()->graphicsEffect()), vacation);
        if (vacation)
            QCOMPARE(card.vacationTag()->text(), QStringLiteral("休暇中"));
        QCOMPARE(bool(card.personaLabel()), !persona.isEmpty());
        if (facilitator && vacation) // the star comes before the tag
            QVERIFY(card.facilitatorStar()->x() < card.vacationTag()->x());
    }

    void menuSendsOnVacationAndBack()
    {
        m_storage->addAgent(
            QStringLiteral("A1"), QStringLiteral("さくら"), QStringLiteral("2026-01-01T00:00:00Z"));
        auto panel = makePanel();
        // No editor dependencies are set here, so the menu has no Edit entry. Once they are set,
        // the same menu starts with Edit and a separator.
        std::unique_ptr<QMenu> menu(panel->buildMenu(m_model->agents().first(), nullptr));
        QCOMPARE(
            actionTexts(menu.get()), (QStringList {QStringLiteral("全てのセッションで休止"), "-", "Delete"}));
        // Actions are looked up by object name, which stays stable while their texts change with
        // the state.
        menu->findChild<QAction *>(QStringLiteral("vacationAction"))->trigger();
        // The action writes the flag to storage, asks the app to reload exactly once and refreshes
        // the card so it shows the tag.
        QCOMPARE(vacationFlag(QStringLiteral("A1")), 1);
        QCOMPARE(m_appReloads, 1);
        auto *card
            = qobject_cast<AgentCardView *>(panel->agentList()->itemWidget(panel->agentList()->item(0)));
        QVERIFY(card && card->vacationTag());

        // Rebuilt from the reloaded agent, which is now on vacation, so the first action offers to
        // end the vacation.
        menu.reset(panel->buildMenu(m_model->agents().first(), nullptr));
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("休止を解除"));
        menu->actions().first()->trigger();
        QCOMPARE(vacationFlag(QStringLiteral("A1")), 0);
    }

    // A selected row's texts, the vacation tag among them, take the selection's text colour;
    // they return to their own colours when the selection moves on, also across a rebuild.
    void aSelectedRowUsesTheSelectionsTextColour()
    {
        m_storage->addAgent(
            QStringLiteral("A1"), QStringLiteral("さくら"), QStringLiteral("2026-01-01T00:00:00Z"));
        m_storage->addAgent(
            QStringLiteral("A2"), QStringLiteral("Max"), QStringLiteral("2026-01-02T00:00:00Z"));
        // A1 is on vacation before the panel exists, so its first card already carries a tag in
        // its own purple.
        m_storage->manager().agents().setVacation(QStringLiteral("A1"), true);
        auto panel = makePanel();
        QListWidget *list = panel->agentList();
        const auto card
            = [list](int row) { return qobject_cast<AgentCardView *>(list->itemWidget(list->item(row))); };
        const auto colour = [](QLabel *label) { return label->palette().color(QPalette::WindowText); };
        const QColor selectionText = ThemeColors::current(ColorToken::OnAccent);
        QCOMPARE(colour(card(0)->vacationTag()), ThemeColors::current(ColorToken::Purple));

        list->item(0)->setSelected(true);
        for (QLabel *label : {card(0)->nameLabel(), card(0)->connectorLabel(), card(0)->vacationTag()})
            QCOMPARE(colour(label), selectionText);
        QCOMPARE(colour(card(1)->nameLabel()), ThemeColors::current(ColorToken::Text));

        // An unchanged reload keeps the cards. Changing A2 then forces a rebuild, which must
        // restore both the selection and the selection colours.
        m_model->loadAgents(); // the same agents: no rebuild
        m_storage->manager().agents().setVacation(QStringLiteral("A2"), true);
        m_model->loadAgents(); // rebuilt, the selection kept
        QVERIFY(list->item(0)->isSelected());
        QCOMPARE(colour(card(0)->vacationTag()), selectionText);

        // Row 1 is selected before row 0 is released, so row 0's labels must go back to their own
        // colours: purple for the tag and the secondary colour for the connector.
        list->item(1)->setSelected(true);
        list->item(0)->setSelected(false);
        QCOMPARE(colour(card(0)->vacationTag()), ThemeColors::current(ColorToken::Purple));
        QCOMPARE(colour(card(0)->connectorLabel()), ThemeColors::current(ColorToken::SecondaryText));
        QCOMPARE(colour(card(1)->vacationTag()), selectionText);

        // A theme switch recolours the texts, the selected row's too.
        const QPalette before = QApplication::palette();
        for (const ThemeScheme scheme : {ThemeScheme::Light, ThemeScheme::Dark}) {
            QApplication::setPalette(ThemeColors::palette(scheme));
            // Polled because the recolouring after a palette change may not be immediate. Row 1 is
            // still selected, so it takes the scheme's on-accent colour.
            QTRY_COMPARE(colour(card(0)->nameLabel()), ThemeColors::color(ColorToken::Text, scheme));
            QCOMPARE(colour(card(1)->nameLabel()), ThemeColors::color(ColorToken::OnAccent, scheme));
        }
        QApplication::setPalette(before);
    }

    void deleteAsksFirstAndRemovesOnlyOnConfirmation()
    {
        m_storage->addAgent(
            QStringLiteral("A1"), QStringLiteral("さくら"), QStringLiteral("2026-01-01T00:00:00Z"));
        m_storage->addAgent(
            QStringLiteral("A2"), QStringLiteral("ゆき"), QStringLiteral("2026-01-02T00:00:00Z"));
        // A1 joins S1 through a direct insert, so the confirmation reports one session.
        m_storage->addSession(QStringLiteral("S1"));
        m_storage->db().execute(QStringLiteral(
            "INSERT INTO session_agents (session_id, agent_id, is_active) VALUES ('S1', 'A1', 1)"));
        auto panel = makePanel();
        panel->show();
        // A2 is selected while A1 is the one deleted, so a cancel must leave A2 selected.
        panel->agentList()->item(1)->setSelected(true);

        std::unique_ptr<QMenu> menu(panel->buildMenu(m_model->agents().first(), nullptr));
        menu->findChild<QAction *>(QStringLiteral("deleteAction"))->trigger();
        QMessageBox *box = panel->deleteConfirmation();
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("エージェントを削除"));
        QVERIFY(box->text().startsWith(QStringLiteral("「さくら」を削除しますか？")));
        QVERIFY(box->text().contains(QStringLiteral("1件のセッションに参加しています")));
        // The pending agent is held until the box is answered, and a cancel clears it.
        QCOMPARE(panel->agentToDelete()->id, QStringLiteral("A1"));

        // Cancel: nothing changes.
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QStringLiteral("キャンセル"))
                button->click();
        QVERIFY(!panel->agentToDelete());
        QCOMPARE(m_model->agents().size(), 2);
        QCOMPARE(panel->selectedAgentId(), std::optional<QString>(QStringLiteral("A2")));

        // Confirm: the agent is removed, the app-wide list reloaded, the selection cleared.
        panel->confirmDeletion(m_model->agents().first());
        // The spy is made before the click because deletion finishes later. Its first argument is
        // true on success, and the wait allows up to five seconds.
        QSignalSpy finished(panel.get(), &AgentPanelView::deletionFinished);
        for (QAbstractButton *button : panel->deleteConfirmation()->buttons())
            if (button->text() == QStringLiteral("削除"))
                button->click();
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(m_model->agents().size(), 1);
        QCOMPARE(panel->agentList()->count(), 1);
        QVERIFY(!panel->selectedAgentId());
        QCOMPARE(m_appReloads, 1);
        QVERIFY(!m_storage->db().queryFirst(QStringLiteral("SELECT id FROM agents WHERE id = 'A1'")));
    }

    void editOpensTheEditorAndAddTheWizard()
    {
        m_storage->addAgent(
            QStringLiteral("A1"), QStringLiteral("さくら"), QStringLiteral("2026-01-01T00:00:00Z"));
        auto panel = makePanel();
        panel->show();
        // The add button stays hidden until the creation wizard's dependencies are set, and an
        // Edit action appears only after setEditorDependencies.
        QVERIFY(panel->addButton()->isHidden());
        // The factory gives the editor a connection test backed by the stored connectors.
        panel->setEditorDependencies([this] {
            AgentConnectionTest::Services services;
            services.connectors = &m_storage->manager().connectors();
            AgentEditorSheet::Dependencies dependencies;
            dependencies.test = std::make_shared<AgentConnectionTest>(services);
            return dependencies;
        });
        std::unique_ptr<QMenu> menu(panel->buildMenu(m_model->agents().first(), nullptr));
        QCOMPARE(actionTexts(menu.get()),
            (QStringList {
                QStringLiteral("Edit"), "-", QStringLiteral("全てのセッションで休止"), "-", "Delete"}));
        menu->findChild<QAction *>(QStringLiteral("editAction"))->trigger();
        // A QPointer shows when the sheet is deleted. reject clears the model's editor flag at
        // once, while the deletion itself is polled.
        QPointer<AgentEditorSheet> sheet = panel->editor();
        QVERIFY(sheet && sheet->isVisible());
        QVERIFY(m_model->showingAgentEditor());
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("Edit Agent"));
        QCOMPARE(sheet->editorViewModel().editingId(), QStringLiteral("A1"));
        sheet->reject();
        QVERIFY(!m_model->showingAgentEditor());
        QTRY_VERIFY(!sheet);

        // A double click on the row opens it too.
        QWidget *card = panel->agentList()->itemWidget(panel->agentList()->item(0));
        // The double click lands inside the card widget rather than on the list viewport.
        QTest::mouseDClick(card, Qt::LeftButton, {}, QPoint(20, 10));
        QTRY_VERIFY(panel->editor());
        QCOMPARE(panel->editor()->editorViewModel().editingId(), QStringLiteral("A1"));
        panel->editor()->reject();
        QTRY_VERIFY(!panel->editor());

        // The add button waits for the creation wizard's services, belongs to the agents tab
        // and opens the wizard (the editor's new-agent layout is no longer reached from it).
        QVERIFY(panel->addButton()->isHidden());
        AgentWizardFixture wizardServices;
        // The factory copies the fixture's services into each wizard's dependencies; the lambda
        // captures the fixture by reference.
        panel->setWizardDependencies([&wizardServices] {
            AgentCreationWizardSheet::Dependencies dependencies;
            dependencies.services = wizardServices.services();
            return dependencies;
        });
        panel->selectTab(AgentPanelView::Tab::connectors);
        QVERIFY(panel->addButton()->isHidden());
        panel->selectTab(AgentPanelView::Tab::agents);
        QVERIFY(!panel->addButton()->isHidden());
        QTest::mouseClick(panel->addButton(), Qt::LeftButton);
        // The add button opens the wizard and not the editor.
        QVERIFY(!panel->editor());
        QPointer<AgentCreationWizardSheet> wizard = panel->wizard();
        QVERIFY(wizard && wizard->isVisible());
        wizard->reject();
        QTRY_VERIFY(!wizard);
    }

    void connectorsTabListsCardsOrOffersDetection()
    {
        auto panel = makePanel();
        panel->show();
        panel->selectTab(AgentPanelView::Tab::connectors);
        QTRY_VERIFY(!m_model->isDetectingConnectors()); // showing the panel detects: nothing here
        QVERIFY(panel->connectorsEmptyState()->isVisible());
        QCOMPARE(panel->connectorsEmptyState()->findChild<QLabel *>()->text(),
            QStringLiteral("コネクタが未設定です"));
        QCOMPARE(panel->detectConnectorsButton()->text(), QStringLiteral("コネクタを検出"));
        QSignalSpy detecting(m_model.get(), &AgentListViewModel::isDetectingConnectorsChanged);
        // One click runs a detection, which the spy records as two changes: its start and its end.
        // While detection runs the button is disabled, unless detection had already finished by
        // the check.
        QTest::mouseClick(panel->detectConnectorsButton(), Qt::LeftButton);
        QVERIFY(!panel->detectConnectorsButton()->isEnabled() || !m_model->isDetectingConnectors());
        QTRY_VERIFY(!m_model->isDetectingConnectors());
        QCOMPARE(detecting.count(), 2);
        QVERIFY(panel->detectConnectorsButton()->isEnabled());
        QVERIFY(panel->connectorsEmptyState()->isVisible()); // nothing found: still empty

        // Two connectors are written straight to storage, one found on disk and one of API type,
        // and a reload of the model picks them up.
        ConnectorRepository &connectors = m_storage->manager().connectors();
        Connector claude;
        claude.command = QStringLiteral("claude");
        claude.path = QStringLiteral("/usr/bin/claude");
        claude.version = QStringLiteral("2.1.0");
        claude.detectedAt = QStringLiteral("2026-02-01T00:00:00Z");
        connectors.upsert(claude);
        Connector api;
        api.command = QStringLiteral("claude-api");
        api.path = QStringLiteral("https://api.example.com");
        api.connectorType = ConnectorType::api;
        api.detectedAt = QStringLiteral("2026-01-01T00:00:00Z");
        connectors.upsert(api);
        m_model->loadAgents();
        QVERIFY(panel->connectorList()->isVisible());
        QCOMPARE(panel->connectorList()->count(), m_model->connectors().size());
        QStringList names;
        for (int row = 0; row < panel->connectorList()->count(); ++row) {
            auto *card = qobject_cast<ConnectorCardView *>(
                panel->connectorList()->itemWidget(panel->connectorList()->item(row)));
            QVERIFY(card);
            // Each row's user-role data carries its connector's command, and the card shows a
            // display name rather than the raw command.
            QCOMPARE(
                panel->connectorList()->item(row)->data(Qt::UserRole).toString(), card->connector().command);
            names.append(card->nameLabel()->text());
        }
        QVERIFY(names.contains(QStringLiteral("Claude Code")));

        // A selection survives a reload and a trip to the other tab; the rows open nothing.
        panel->connectorList()->item(0)->setSelected(true);
        const QString selected = panel->connectorList()->item(0)->data(Qt::UserRole).toString();
        // The list keeps the default context-menu policy, and a double click on a row opens no
        // modal dialog.
        QCOMPARE(panel->connectorList()->contextMenuPolicy(), Qt::DefaultContextMenu);
        QTest::mouseDClick(panel->connectorList()->viewport(), Qt::LeftButton, {},
            panel->connectorList()->visualItemRect(panel->connectorList()->item(0)).center());
        QVERIFY(!QApplication::activeModalWidget());
        // The selected row is found again by command after a reload and a round trip through the
        // agents tab.
        m_model->loadAgents();
        panel->selectTab(AgentPanelView::Tab::agents);
        panel->selectTab(AgentPanelView::Tab::connectors);
        QCOMPARE(panel->connectorList()->selectedItems().size(), 1);
        QCOMPARE(panel->connectorList()->selectedItems().first()->data(Qt::UserRole).toString(), selected);
    }
};

QTEST_MAIN(TestAgentPanelView)
#include "tst_AgentPanelView.moc"
