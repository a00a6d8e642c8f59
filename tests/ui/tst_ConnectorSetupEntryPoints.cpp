/*
 * Drives each way a connector list sheet can be opened after the first launch, through a presenter
 * lambda that counts its calls and passes the fixture's services to ConnectorSetupSheet::present.
 * Every test case gets its own fixture, process manager and AgentListViewModel in init, and
 * cleanup drops them in reverse order. Each case opens a sheet and lets cancelOpenSheet wait out
 * detection and cancel it. It then checks that the panel's connector list or the model's
 * connectors were reloaded from the database that changed while the sheet was open.
 */
#include "connectors/ProcessManager.h"
#include "runner/AgentConnectionTest.h"
#include "ui/ConnectorSetupFixture.h"
#include "ui/agents/AgentEditorSheet.h"
#include "ui/agents/AgentListViewModel.h"
#include "ui/agents/AgentPanelView.h"
#include "ui/connectors/ConnectorListScreen.h"
#include "ui/connectors/ConnectorSetupSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

// Where the sheet opens from besides the first launch: the connectors tab's add button, a
// connector row's double click and "編集", and the new-agent form's "コネクタを管理". Each opens
// a list sheet with a new view model, and closing it reloads the agents' list model.
class TestConnectorSetupEntryPoints : public QObject
{
    Q_OBJECT

private:
    // Rebuilt for every test in init; its tools directory is the only search path the model's
    // detector is given.
    std::unique_ptr<ConnectorSetupFixture> m_fx;
    std::unique_ptr<ProcessManager> m_processes;
    NotesOnlyRunner m_runner {QDir::tempPath()}; // no turn runs here
    std::unique_ptr<AgentListViewModel> m_model;
    // Counts presenter calls, so a test can show that a second click while a sheet is open
    // presents nothing new.
    int m_opened = 0;

    AgentEditorSheet::ConnectorSetupPresenter presenter()
    {
        // The closed callback is moved into the sheet's completion handler, which drops the bool,
        // so saving and cancelling alike run the caller's reload.
        return [this](QWidget *parent, std::function<void()> closed) {
            // Incremented before present is called, so the count reflects requests to open rather
            // than sheets that later become visible.
            ++m_opened;
            return static_cast<QDialog *>(ConnectorSetupSheet::present(
                m_fx->services(), parent, [closed = std::move(closed)](bool) { closed(); }));
        };
    }

    // The open sheet's list, once detection is done; then cancels it.
    void cancelOpenSheet()
    {
        ConnectorSetupSheet *sheet = nullptr;
        // Polls until the active modal widget is a connector sheet; the doubled parentheses keep
        // the assignment usable as the condition.
        QTRY_VERIFY((sheet = qobject_cast<ConnectorSetupSheet *>(QApplication::activeModalWidget())));
        QCOMPARE(sheet->initialMode().kind, ConnectorSetupSheet::InitialMode::Kind::list);
        QVERIFY(!sheet->isFirstLaunch());
        // Detection probes the tools directory in the background, so this waits up to 15 seconds
        // for it before touching the footer.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->viewModel().isDetecting(), 15000);
        sheet->listScreen()->cancelButton()->click();
        // Returns only once no modal widget remains, so the next step starts with no sheet open.
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

private Q_SLOTS:
    void init()
    {
        m_fx = std::make_unique<ConnectorSetupFixture>();
        m_processes = std::make_unique<ProcessManager>();
        CLIDetector::Context context;
        context.searchPath = {m_fx->tools.path()};
        m_model = std::make_unique<AgentListViewModel>(
            m_fx->db(), *m_processes, m_runner, [] {}, context);
        m_opened = 0;
    }
    void cleanup()
    {
        // The model was built from the process manager and the fixture's database, so it is
        // destroyed before both.
        m_model.reset();
        m_processes.reset();
        m_fx.reset();
    }

    void connectorsTab()
    {
        Connector claude;
        claude.command = QStringLiteral("claude");
        claude.path = QStringLiteral("/opt/claude");
        claude.detectedAt = QStringLiteral("2026-01-01T00:00:00Z");
        m_fx->db().connectors().upsert(claude);
        AgentPanelView panel(*m_model, nullptr, [] {});
        panel.resize(260, 400);
        m_model->loadAgents();
        panel.show();
        panel.selectTab(AgentPanelView::Tab::connectors);
        QVERIFY(panel.addButton()->isHidden()); // nothing to open it with yet
        // Installing a presenter is what reveals the add button on the connectors tab.
        panel.setConnectorSetup(presenter());
        QVERIFY(!panel.addButton()->isHidden());

        QTest::mouseClick(panel.addButton(), Qt::LeftButton);
        QCOMPARE(m_opened, 1);
        QTest::mouseClick(panel.addButton(), Qt::LeftButton); // one at a time
        QCOMPARE(m_opened, 1);
        // A connector stored meanwhile shows once the sheet is closed.
        Connector codex = claude;
        codex.command = QStringLiteral("codex");
        m_fx->db().connectors().upsert(codex);
        cancelOpenSheet();
        // Two rows: the connector stored before and the one stored while the sheet was open, which
        // appears only after the close reloads.
        QTRY_COMPARE(panel.connectorList()->count(), 2);

        QWidget *card = panel.connectorList()->itemWidget(panel.connectorList()->item(0));
        // The point (20, 10) lies inside the first row's card widget.
        QTest::mouseDClick(card, Qt::LeftButton, {}, QPoint(20, 10));
        QTRY_COMPARE(m_opened, 2);
        cancelOpenSheet();

        std::unique_ptr<QMenu> menu(panel.buildConnectorMenu(nullptr));
        // The menu built for a null argument holds one action, the edit entry, and it too opens
        // the list sheet.
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("編集"));
        menu->actions().first()->trigger();
        // The action opens the sheet at once: a plain comparison, without polling, already sees
        // the third opening.
        QCOMPARE(m_opened, 3);
        cancelOpenSheet();
    }

    void newAgentFormManagesConnectors()
    {
        AgentConnectionTest::Services services;
        services.connectors = &m_fx->db().connectors();
        AgentEditorSheet::Dependencies dependencies;
        // The editor's connection test reads the same connector table that the sheet writes.
        dependencies.test = std::make_shared<AgentConnectionTest>(services);
        // The same counting presenter, reached here through the editor's manage button instead of
        // the panel.
        dependencies.manageConnectors = presenter();
        QWidget window;
        window.resize(700, 700);
        window.show();
        m_model->loadAgents();
        // nullopt opens the form for a new agent; the window is its parent.
        auto *editor = new AgentEditorSheet(*m_model, std::nullopt, dependencies, &window);
        editor->open();
        auto *manage = editor->findChild<QToolButton *>(QStringLiteral("manageConnectorsButton"));
        QVERIFY(manage && manage->isVisible());
        QCOMPARE(manage->text(), QStringLiteral("コネクタを管理"));
        manage->click();
        QCOMPARE(m_opened, 1);
        ConnectorSetupSheet *sheet = nullptr;
        // Searched from the window, which holds both the editor and the sheet presented over it.
        QTRY_VERIFY((sheet = window.findChild<ConnectorSetupSheet *>()));
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->viewModel().isDetecting(), 15000);
        Connector server;
        server.command = QStringLiteral("ollama");
        server.connectorType = ConnectorType::api;
        server.detectedAt = QStringLiteral("2026-01-01T00:00:00Z");
        // Stored while the sheet is open, so the model can only see it through the reload that the
        // close triggers.
        m_fx->db().connectors().upsert(server);
        sheet->listScreen()->cancelButton()->click();
        QTRY_VERIFY(!window.findChild<ConnectorSetupSheet *>());
        // One connector, the one stored while the sheet was open.
        QCOMPARE(m_model->connectors().size(), 1); // the picker's list was reloaded
        editor->reject();
        delete editor;
    }
};

int main(int argc, char **argv)
{
    // The application object must exist before the test object so the widgets built in each slot
    // have one.
    QApplication app(argc, argv);
    TestConnectorSetupEntryPoints test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ConnectorSetupEntryPoints.moc"
