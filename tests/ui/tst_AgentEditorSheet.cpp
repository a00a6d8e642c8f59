/*
 * Exercises AgentEditorSheet, the dialog that edits a stored agent or creates a new one, through
 * its widgets and its AgentEditorViewModel against real storage from StorageFixture. Each test
 * builds sheets through makeSheet. It wires an AgentListViewModel, an AgentConnectionTest whose
 * API calls go to ScriptedSender, and the model-listing and avatar-import hooks a test sets
 * beforehand. The checks cover the two layouts, the options shown per connector, the pickers
 * following stored connectors and listings, and the save path (connection test, database write,
 * app reload callback). They also cover cancelling a save, the preset and trait pickers, and
 * avatar choice and upload. init and cleanup rebuild every manager per test, so no state carries
 * over.
 */
#include "connectors/ProcessManager.h"
#include "connectors/SandboxManager.h"
#include "model/PersonaPresets.h"
#include "platform/MemorySecretStore.h"
#include "platform/TerminalLauncher.h"
#include "runner/AgentConnectionTest.h"
#include "runner/AgentTurnRunner.h"
#include "runner/MessageSender.h"
#include "storage/ConnectorRepository.h"
#include "support/FakeHttpServer.h"
#include "support/QuietTurnRunner.h"
#include "support/StorageFixture.h"
#include "ui/agents/AgentEditorSheet.h"
#include "ui/agents/AgentListViewModel.h"
#include "ui/agents/AgentOptionsView.h"
#include "ui/agents/AvatarFiles.h"
#include "ui/agents/AvatarImageEditorSheet.h"
#include "ui/agents/AvatarPickerSheet.h"
#include "ui/agents/AvatarView.h"
#include "ui/agents/ConnectorPickerBox.h"
#include "ui/agents/ModelRowView.h"
#include "ui/agents/OptionRadioGroup.h"
#include "ui/agents/PersonaPresetPicker.h"
#include "ui/agents/TraitDisplayView.h"
#include "ui/agents/TraitPickerRow.h"
#include "ui/common/ThemeColors.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <stdexcept>

namespace {

// Answers each API test from a script: after `delayMs`, the reply or (when `error` is set) a
// failure. Counts the calls.
class ScriptedSender : public MessageSender
{
public:
    // One scripted answer. The defaults give a 1 ms pause and the reply "OK", and a non-empty
    // error turns the answer into a thrown failure.
    struct Step
    {
        int delayMs = 1;
        QString reply = QStringLiteral("OK");
        QString error;
    };
    // Consumed front to back, one per send; once it is empty, each send uses a default Step.
    std::deque<Step> steps;
    // Counts every send, failed ones included, so tests can tell how many connection tests
    // actually ran.
    int calls = 0;

    // Ignores every argument: the answer depends only on the script, whichever connector, prompt
    // or options the test uses.
    QCoro::Task<APIMessageResult> send(
        Connector, QString, std::optional<QString>, QString, MessageConnectorOptions) override
    {
        ++calls;
        // Copies the front step before popping it, because the coroutine still needs its values
        // after the sleep.
        Step step = steps.empty() ? Step {} : steps.front();
        if (!steps.empty())
            steps.pop_front();
        // The pause lets a test see the testing state, press Cancel or destroy the sheet while the
        // reply is still pending.
        co_await QCoro::sleepFor(std::chrono::milliseconds(step.delayMs));
        if (!step.error.isEmpty())
            throw std::runtime_error(step.error.toStdString());
        APIMessageResult result;
        result.content = step.reply;
        co_return result;
    }
};

// Builds an API-type connector. The type and base URL are optional, so the same helper serves
// plain fakes and connectors aimed at a FakeHttpServer.
Connector apiConnector(const QString &command, std::optional<APIConnectorType> type = std::nullopt,
    std::optional<QString> baseURL = std::nullopt)
{
    Connector connector;
    connector.command = command;
    connector.path = QStringLiteral("api");
    connector.connectorType = ConnectorType::api;
    connector.apiConnectorType = type;
    connector.apiBaseURL = baseURL;
    connector.detectedAt = QStringLiteral("2026-01-01T00:00:00Z");
    return connector;
}

// A command-line connector whose path points into a directory that does not exist; a test that
// needs a runnable tool overwrites path afterwards.
Connector cliConnector(const QString &command)
{
    Connector connector;
    connector.command = command;
    connector.path = QStringLiteral("/nonexistent/") + command;
    connector.detectedAt = QStringLiteral("2026-01-02T00:00:00Z");
    return connector;
}

// Answers after 300 ms with one model whose id is "listed" and whose display name is "Listed". The
// pause keeps the fetch running long enough to check the in-flight state, and the name is what the
// picker shows.
QCoro::Task<QList<ConnectorModel>> slowListing()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(300));
    co_return QList<ConnectorModel> {{QStringLiteral("listed"), QStringLiteral("Listed")}};
}

// Looks a child up by object name and logs the name when nothing is found, so a later null
// dereference can be traced to the missing child.
template<typename T> T *named(QWidget *root, const char *name)
{
    T *found = root->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qWarning("no child named %s", name);
    return found;
}

// Visible as far as its own and its ancestors' flags inside `root` go, shown or not.
bool shownIn(QWidget *widget, QWidget *root)
{
    // isVisibleTo ignores whether root itself is on screen, so this works for sheets that were
    // never exposed; a null widget counts as not shown.
    return widget && widget->isVisibleTo(root);
}

} // namespace

// Fields are rebuilt in init for each test; a test sets m_fetcher or m_importer before calling
// makeSheet for the hooks to take effect.
class TestAgentEditorSheet : public QObject
{
    Q_OBJECT

    std::unique_ptr<StorageFixture> m_storage;
    // Created with a 300 ms argument in init and told to stop all processes in cleanup before it
    // is destroyed.
    std::unique_ptr<ProcessManager> m_processes;
    std::unique_ptr<SandboxManager> m_sandbox;
    // Shared by every sheet in a test: steps and calls are reset in init, and a test fills steps
    // before pressing Test or Save.
    ScriptedSender m_sender;
    QuietTurnRunner m_runner;
    QTemporaryDir m_tools;
    // Created lazily by the first makeSheet and reused by later sheets, so one test's sheets see
    // the same agent and connector lists.
    std::unique_ptr<AgentListViewModel> m_list;
    AgentEditorViewModel::ModelFetcher m_fetcher;
    AgentEditorViewModel::AvatarImporter m_importer;
    // Incremented by each sheet's reloadApp callback; a successful save is expected to raise it by
    // exactly one, and a failed or cancelled save leaves it alone.
    int m_appReloads = 0;

    // Wires one sheet onto the shared fixtures and opens it. The hooks are read from m_fetcher and
    // m_importer at this point, so later changes to them do not reach this sheet.
    std::unique_ptr<AgentEditorSheet> makeSheet(std::optional<Agent> editing)
    {
        CLIDetector::Context context;
        // Limits command-line detection to the temporary tools directory, so only scripts a test
        // writes there can be found.
        context.searchPath = {m_tools.path()};
        if (!m_list)
            m_list = std::make_unique<AgentListViewModel>(
                m_storage->manager(), *m_processes, m_runner, [] {}, context);
        AgentConnectionTest::Services services;
        services.connectors = &m_storage->manager().connectors();
        services.launcher = m_processes.get();
        services.sender = &m_sender;
        services.sandbox = m_sandbox.get();
        AgentEditorSheet::Dependencies dependencies;
        // The connection test gets the shared connector store, process manager, scripted sender
        // and sandbox, with a 20-second limit.
        dependencies.test = std::make_shared<AgentConnectionTest>(services, std::chrono::seconds(20));
        dependencies.fetchModels = m_fetcher;
        dependencies.importAvatar = m_importer;
        dependencies.reloadApp = [this] { ++m_appReloads; };
        auto sheet = std::make_unique<AgentEditorSheet>(*m_list, std::move(editing), std::move(dependencies));
        // Opened before it is returned, so visibility, result() and keyboard tests act on a live
        // dialog.
        sheet->open();
        return sheet;
    }

    // Adds agent "A1" and gives it a connector, an optional model, a persona and the vacation
    // flag. Save tests check that the flag survives, since the sheet never changes it. The flag is
    // set here because addAgent only takes id, name and a timestamp.
    Agent storedAgent(const QString &connector, const std::optional<QString> &model = std::nullopt)
    {
        Agent agent = m_storage->addAgent(
            QStringLiteral("A1"), QStringLiteral("さくら"), QStringLiteral("2026-01-01T00:00:00Z"));
        agent.connector = connector;
        agent.model = model;
        agent.isOnVacation = true;
        agent.persona = QStringLiteral("落ち着いた技術者");
        m_storage->manager().agents().update(agent);
        // Read back from storage, so the returned value matches what a sheet loading this agent
        // would see.
        return *readAgent(agent.id);
    }

    // Scans fetchAll for the id and returns nullopt when no agent matches.
    std::optional<Agent> readAgent(const QString &id)
    {
        for (const Agent &agent : m_storage->manager().agents().fetchAll()) {
            if (agent.id == id)
                return agent;
        }
        return std::nullopt;
    }

private Q_SLOTS:
    // Gives each test fresh storage, process and sandbox managers and an empty sender script, and
    // clears the hooks so one test's fetcher or importer does not reach the next.
    void init()
    {
        m_storage = std::make_unique<StorageFixture>();
        m_processes = std::make_unique<ProcessManager>(std::chrono::milliseconds(300));
        m_sandbox = std::make_unique<SandboxManager>(std::make_shared<TerminalLauncher>());
        m_sender.steps.clear();
        m_sender.calls = 0;
        m_fetcher = {};
        m_importer = {};
        m_appReloads = 0;
    }
    // m_list is built from the storage manager and the process manager, so it goes first. Running
    // processes are stopped before their managers and the storage are destroyed.
    void cleanup()
    {
        m_list.reset();
        m_processes->stopAll();
        m_sandbox.reset();
        m_processes.reset();
        m_storage.reset();
    }

    // Compares one sheet on a stored agent with one for a new agent, checking which blocks each
    // builds, the header texts and the width of the edit form.
    void layoutFollowsWhetherAnAgentIsEdited()
    {
        Agent agent = storedAgent(QStringLiteral("claude"));
        agent.introduction = QStringLiteral("はじめまして");
        agent.traits.role = RoleTrait::supporter;
        agent.traits.knowledge = KnowledgeTrait::literary;
        agent.personaName = QStringLiteral("設計担当");
        // Stored after the changes, so the sheet reads an introduction, two traits and a persona
        // name back from the database.
        m_storage->manager().agents().update(agent);
        auto edit = makeSheet(readAgent(agent.id));
        QCOMPARE(edit->titleLabel()->text(), QStringLiteral("Edit Agent"));
        QVERIFY(edit->editorViewModel().isEditing());
        QWidget *form = edit->form();
        QCOMPARE(form->objectName(), QStringLiteral("editLayout"));
        // Name and persona are shown read only; no name field, no trait rows, no test block.
        QCOMPARE(named<QLabel>(form, "headerName")->text(), QStringLiteral("さくら"));
        // The header shows the persona name in parentheses, not the persona text.
        QCOMPARE(named<QLabel>(form, "headerPersona")->text(), QStringLiteral("(設計担当)"));
        QVERIFY(!form->findChild<QLineEdit *>(QStringLiteral("nameField")));
        QVERIFY(form->findChildren<TraitPickerRow *>().isEmpty());
        QVERIFY(!form->findChild<QWidget *>(QStringLiteral("connectionTestBlock")));
        QVERIFY(shownIn(named<QWidget>(form, "introductionBlock"), edit.get()));
        QCOMPARE(named<QLabel>(form, "introductionText")->text(), QStringLiteral("はじめまして"));
        auto *chips = form->findChild<TraitDisplayView *>();
        // Only the two set traits become chips, role before knowledge.
        QCOMPARE(TraitDisplayView::chipTexts(chips->traits()),
            (QStringList {QStringLiteral("ロール: サポーター"), QStringLiteral("レンズ: 文学的")}));
        QCOMPARE(chips->chips().size(), 2);
        // The connector and model pickers start at one edge.
        QCOMPARE(named<QWidget>(form, "connectorPicker")->mapTo(form, QPoint()).x(),
            named<QWidget>(form, "modelPicker")->mapTo(form, QPoint()).x());
        // A long persona wraps: the form stays as wide as the sheet shows it.
        edit->editorViewModel().setPersonaName(
            QStringLiteral("Pragmatic senior engineer who reviews every design decision very carefully"));
        QVERIFY(QTest::qWaitForWindowExposed(edit.get()));
        // Flushes pending layout requests so the widths read below reflect the new text.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        auto *scroll = edit->findChild<QScrollArea *>(QStringLiteral("editorScroll"));
        // Polled because the layout can take more than one pass of events to settle on the
        // viewport's width.
        QTRY_VERIFY(form->width() <= scroll->viewport()->width());
        QVERIFY(named<QWidget>(form, "connectorPicker")->mapTo(form, QPoint()).x()
                + named<QWidget>(form, "connectorPicker")->width()
            <= scroll->viewport()->width());

        auto fresh = makeSheet(std::nullopt);
        QCOMPARE(fresh->titleLabel()->text(), QStringLiteral("New Agent"));
        form = fresh->form();
        QCOMPARE(form->objectName(), QStringLiteral("newAgentLayout"));
        // The new-agent form has one picker row for each of the seven trait fields.
        QCOMPARE(form->findChildren<TraitPickerRow *>().size(), 7);
        QVERIFY(shownIn(named<QWidget>(form, "connectionTestBlock"), fresh.get()));
        QVERIFY(shownIn(named<QLabel>(form, "saveGateNote"), fresh.get()));
        QVERIFY(!form->findChild<TraitDisplayView *>());
        // Save starts disabled: a new agent needs a passing connection test first, which the gate
        // note explains.
        QVERIFY(!fresh->saveButton()->isEnabled());
    }

    // The block is shown for any non-empty text, whitespace-only text included; no text and empty
    // text both hide it.
    void introductionBlockShowsOnlyForAText_data()
    {
        QTest::addColumn<std::optional<QString>>("introduction");
        QTest::addColumn<bool>("shown");
        QTest::newRow("none") << std::optional<QString>() << false;
        QTest::newRow("empty") << std::optional<QString>(QString()) << false;
        QTest::newRow("spaces") << std::optional<QString>(QStringLiteral("  ")) << true;
    }
    void introductionBlockShowsOnlyForAText()
    {
        QFETCH(std::optional<QString>, introduction);
        QFETCH(bool, shown);
        Agent agent = storedAgent(QStringLiteral("claude"));
        agent.introduction = introduction;
        m_storage->manager().agents().update(agent);
        auto sheet = makeSheet(readAgent(agent.id));
        QCOMPARE(shownIn(named<QWidget>(sheet->form(), "introductionBlock"), sheet.get()), shown);
        // No traits: the chips give way to the empty text.
        auto *chips = sheet->form()->findChild<TraitDisplayView *>();
        QVERIFY(chips->chips().isEmpty());
        QCOMPARE(chips->emptyLabel()->text(), QStringLiteral("未設定"));
        QVERIFY(shownIn(chips->emptyLabel(), sheet.get()));
    }

    // Each letter of expected stands for one control in the listed order, and '-' means hidden.
    // For example, claude's "WMBE---" shows web search, memory, the bash tool and effort, and
    // hides sandbox, intermediate messages and approval. Every connector is checked in both the
    // edit and the new form.
    void optionsFollowTheConnector_data()
    {
        QTest::addColumn<QString>("connector");
        QTest::addColumn<bool>("editing");
        // web search, memory, bash tool, effort, sandbox, intermediate, approval
        QTest::addColumn<QString>("expected");
        for (bool editing : {true, false}) {
            const QString form = editing ? QStringLiteral("edit ") : QStringLiteral("new ");
            QTest::newRow(qPrintable(form + "claude")) << QStringLiteral("claude") << editing << "WMBE---";
            QTest::newRow(qPrintable(form + "codex")) << QStringLiteral("codex") << editing << "WM--SI-";
            QTest::newRow(qPrintable(form + "gemini")) << QStringLiteral("gemini") << editing << "-M----A";
            QTest::newRow(qPrintable(form + "claude-api"))
                << QStringLiteral("claude-api") << editing << "WM-----";
            QTest::newRow(qPrintable(form + "ollama")) << QStringLiteral("ollama") << editing << "WM-----";
            QTest::newRow(qPrintable(form + "on-device"))
                << QStringLiteral("apple-intelligence") << editing << "-------";
        }
    }
    void optionsFollowTheConnector()
    {
        QFETCH(QString, connector);
        QFETCH(bool, editing);
        QFETCH(QString, expected);
        // Editing rows start from a stored claude agent and then switch the connector, so both
        // forms react to a connector change rather than only to their initial value.
        auto sheet = makeSheet(editing ? readAgent(storedAgent(QStringLiteral("claude")).id) : std::nullopt);
        sheet->editorViewModel().setConnector(connector);
        auto *options = sheet->form()->findChild<AgentOptionsView *>();
        QVERIFY(options);
        const QList<QWidget *> controls {options->webSearchToggle(), options->memoryToggle(),
            options->bashToolToggle(), options->effortPicker(), options->sandboxPicker(),
            options->intermediateToggle(), options->approvalPicker()};
        QString shown;
        // Writes the expected letter for a shown control and '-' for a hidden one, so a failed
        // comparison shows which position differs.
        for (int i = 0; i < controls.size(); ++i)
            shown += shownIn(controls.at(i), sheet.get()) ? expected.at(i) : QLatin1Char('-');
        QCOMPARE(shown, expected);
        // The model row (and the new form's test block) is hidden for the on-device model only.
        QCOMPARE(shownIn(sheet->form()->findChild<ModelRowView *>(), sheet.get()),
            connector != QLatin1String("apple-intelligence"));
    }

    // Option values set under one connector survive switching to a connector that hides them. The
    // notes under sandbox and approval follow the chosen value.
    void hiddenOptionsKeepTheirValuesAndNotesFollowTheValue()
    {
        auto sheet = makeSheet(std::nullopt);
        AgentEditorViewModel &model = sheet->editorViewModel();
        auto *options = sheet->form()->findChild<AgentOptionsView *>();
        // Clicks inside the toggle, near its corner, while the default claude connector shows it.
        QTest::mouseClick(options->bashToolToggle(), Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(model.bashToolEnabled());
        // Nothing chosen for effort selects "自動 (default)"; an unknown value selects nothing.
        QCOMPARE(options->effortPicker()->checkedTag(), QString());
        model.setEffort(QStringLiteral("extreme"));
        QCOMPARE(options->effortPicker()->checkedTag(), std::nullopt);
        // The fourth effort button writes "high".
        options->effortPicker()->button(3)->click();
        QCOMPARE(model.effort(), QStringLiteral("high"));

        model.setConnector(QStringLiteral("codex"));
        // codex hides the bash tool, yet the value set under claude is still there.
        QVERIFY(model.bashToolEnabled());
        // Before any sandbox choice is made, no note is shown.
        QVERIFY(!shownIn(options->sandboxNote(), sheet.get()));
        options->sandboxPicker()->button(2)->click();
        QCOMPARE(model.codexSandboxMode(), QStringLiteral("danger-full-access"));
        QVERIFY(shownIn(options->sandboxNote(), sheet.get()));
        QCOMPARE(
            options->sandboxNote()->text(), QStringLiteral("ファイル読み書き・外部通信すべて許可されます"));
        // Full access is flagged with the theme's orange.
        QCOMPARE(options->sandboxNote()->palette().color(QPalette::WindowText),
            ThemeColors::current(ColorToken::Orange));
        options->sandboxPicker()->button(0)->click();
        QCOMPARE(options->sandboxNote()->text(),
            QStringLiteral("ファイル読み込みのみ。書き込み・外部通信は禁止されます"));

        model.setConnector(QStringLiteral("gemini"));
        QVERIFY(!shownIn(options->approvalNote(), sheet.get()));
        options->approvalPicker()->button(2)->click();
        QCOMPARE(model.geminiApprovalMode(), QStringLiteral("plan"));
        QCOMPARE(
            options->approvalNote()->text(), QStringLiteral("ファイル変更不可。読み込みのみ許可されます"));
        // After a move to gemini, which hides the sandbox picker, the codex value chosen last is
        // kept.
        QCOMPARE(model.codexSandboxMode(), QStringLiteral("read-only"));

        // The edit form has help buttons and never shows the notes.
        auto edit = makeSheet(readAgent(storedAgent(QStringLiteral("codex")).id));
        edit->editorViewModel().setCodexSandboxMode(QStringLiteral("danger-full-access"));
        auto *editOptions = edit->form()->findChild<AgentOptionsView *>();
        QVERIFY(!editOptions->sandboxNote());
        QVERIFY(!editOptions->showMemoryHelp());
        editOptions->memoryHelpButton()->click();
        QVERIFY(editOptions->showMemoryHelp());
        editOptions->memoryHelpButton()->click();
        QVERIFY(!editOptions->showMemoryHelp());
    }

    // The connector picker offers stored connectors. The connector already chosen stays listed
    // until the user picks another.
    void connectorPickerListsStoredConnectorsOrStandIns()
    {
        auto sheet = makeSheet(std::nullopt);
        auto *picker = sheet->form()->findChild<ConnectorPickerBox *>();
        // With nothing stored, the new agent's picker offers claude and gemini and shows claude's
        // display name.
        QCOMPARE(picker->commands(), (QStringList {QStringLiteral("claude"), QStringLiteral("gemini")}));
        QCOMPARE(picker->itemText(0), QStringLiteral("Claude Code"));
        QCOMPARE(picker->currentText(), QStringLiteral("Claude Code"));

        m_storage->manager().connectors().upsert(
            apiConnector(QStringLiteral("claude-api"), APIConnectorType::anthropic));
        m_storage->manager().connectors().upsert(cliConnector(QStringLiteral("codex")));
        m_list->loadAgents();
        // The chosen "claude" is no longer offered: it stays listed first, under its own name,
        // and shown; a separator parts it from the stored ones, another the two groups.
        QCOMPARE(picker->commands(),
            (QStringList {QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("claude-api")}));
        // Five entries: three connectors plus the two separators described above.
        QCOMPARE(picker->count(), 5);
        QCOMPARE(picker->currentText(), QStringLiteral("Claude Code"));
        QCOMPARE(sheet->editorViewModel().connector(), QStringLiteral("claude"));
        // Emits the activated signal for claude-api's index, as a user choice in the popup would.
        picker->activated(picker->findData(QStringLiteral("claude-api")));
        QCOMPARE(sheet->editorViewModel().connector(), QStringLiteral("claude-api"));
        QCOMPARE(picker->currentText(), QStringLiteral("Claude API"));
        // Chosen away from, the connector that is not stored leaves the list.
        QCOMPARE(picker->commands(), (QStringList {QStringLiteral("codex"), QStringLiteral("claude-api")}));
        // Dismissing the popup chooses nothing: the box keeps showing the stored choice.
        picker->showPopup();
        picker->hidePopup();
        QCOMPARE(picker->currentText(), QStringLiteral("Claude API"));
    }

    // The picker and the model list show a connector this installation has: a new agent starts
    // on the first stored one when the default is not stored, and an agent whose connector was
    // removed shows that connector, with its own (here empty) model list.
    void theShownConnectorAndModelsFollowTheStoredChoice_data()
    {
        QTest::addColumn<QString>("agentConnector"); // empty: a new agent
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("shownText");
        QTest::newRow("new agent, only a local server")
            << QString() << QStringLiteral("lmstudio") << QStringLiteral("LM Studio");
        QTest::newRow("agent on a removed connector")
            << QStringLiteral("api-old") << QStringLiteral("api-old") << QStringLiteral("api-old");
    }
    void theShownConnectorAndModelsFollowTheStoredChoice()
    {
        QFETCH(QString, agentConnector);
        QFETCH(QString, shown);
        QFETCH(QString, shownText);
        // The slow listing keeps fetching true long enough for the in-flight state to be checked.
        m_fetcher = [](Connector) { return slowListing(); };
        m_storage->manager().connectors().upsert(
            apiConnector(QStringLiteral("lmstudio"), APIConnectorType::openaiCompatible));
        // An empty row builds a new agent; otherwise the agent is stored on the connector given,
        // with the model "local-model".
        auto sheet = makeSheet(agentConnector.isEmpty()
                ? std::nullopt
                : readAgent(storedAgent(agentConnector, QStringLiteral("local-model")).id));
        AgentEditorViewModel &model = sheet->editorViewModel();
        auto *picker = sheet->form()->findChild<ConnectorPickerBox *>();
        QCOMPARE(model.connector(), shown);
        QCOMPARE(picker->currentData().toString(), shown);
        QCOMPARE(picker->currentText(), shownText);
        // Only what is stored, and the agent's own: no stand-in for the new agent's first default.
        QCOMPARE(picker->commands(),
            agentConnector.isEmpty() ? QStringList {shown}
                                     : (QStringList {shown, QStringLiteral("lmstudio")}));
        auto *row = sheet->form()->findChild<ModelRowView *>();
        // No Claude models for a connector that is not Claude.
        QVERIFY(Connector::defaultModels(shown).isEmpty());
        QTRY_VERIFY(!model.isFetchingModels());
        // The new agent on lmstudio gets the listed model in its picker. The agent on the removed
        // connector has no listing, so only its stored model in the text field remains.
        if (agentConnector.isEmpty()) {
            QVERIFY(shownIn(row->picker(), sheet.get()));
            QVERIFY(row->picker()->findText(QStringLiteral("Listed")) >= 0);
        } else {
            QVERIFY(!shownIn(row->picker(), sheet.get()));
            QCOMPARE(row->modelField()->text(), QStringLiteral("local-model"));
        }

        // A connector stored later becomes the list's source at once.
        m_storage->manager().connectors().upsert(
            apiConnector(QStringLiteral("api-old"), APIConnectorType::openaiCompatible));
        // Reloading makes api-old a stored connector, which starts a listing for the agent at
        // once; once it ends, the picker returns.
        m_list->loadAgents();
        if (!agentConnector.isEmpty()) {
            QVERIFY(model.isFetchingModels());
            QTRY_VERIFY(!model.isFetchingModels());
            QVERIFY(shownIn(row->picker(), sheet.get()));
        }
    }

    // Uses the production API listing against a fake server to show the row's three faces: the
    // progress line, the picker and the custom field.
    void modelRowShowsListsProgressAndTheCustomField()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        QNetworkAccessManager network;
        MemorySecretStore secrets;
        APIMessageConnector::Dependencies api;
        api.network = &network;
        api.secrets = &secrets;
        // The listing goes through the real API fetch; the secret store and network live on the
        // stack and outlive every sheet of this test.
        m_fetcher = [api](Connector connector) { return AgentEditorViewModel::fetchWithAPI(connector, api); };
        m_storage->manager().connectors().upsert(apiConnector(
            QStringLiteral("ollama"), APIConnectorType::openaiCompatible, server.urlText("/v1")));
        // Loading the agent sets its connector (one listing) and the appear action lists again.
        for (int i = 0; i < 2; ++i)
            server.enqueue(
                FakeHttpReply::json(200, R"({"data":[{"id":"llama3"},{"id":"qwen"}]})").delayed(300));
        auto sheet = makeSheet(readAgent(storedAgent(QStringLiteral("ollama"), QStringLiteral("qwen")).id));
        AgentEditorViewModel &model = sheet->editorViewModel();
        auto *row = sheet->form()->findChild<ModelRowView *>();
        // A stored model outside the (empty) built-in list counts as custom until the list says
        // otherwise; while the fetch runs, with nothing listed, the progress line shows.
        QVERIFY(model.isCustomModel());
        QVERIFY(model.isFetchingModels());
        QVERIFY(shownIn(row->progressLine(), sheet.get()));
        QVERIFY(!shownIn(row->picker(), sheet.get()));
        QTRY_VERIFY(!model.isFetchingModels());
        // The listing asks the server for /v1/models under the connector's base URL.
        QCOMPARE(server.lastRequest().path, QStringLiteral("/v1/models"));
        // Once "qwen" is among the listed ids, the stored model is no longer custom and the picker
        // shows it.
        QVERIFY(!model.isCustomModel());
        QVERIFY(shownIn(row->picker(), sheet.get()));
        QVERIFY(!shownIn(row->modelField(), sheet.get()));
        QVERIFY(!shownIn(row->progressLine(), sheet.get()));
        QCOMPARE(row->picker()->currentText(), QStringLiteral("qwen"));
        // Default comes first and Custom... last, with the listed models between them.
        QCOMPARE(row->picker()->itemText(0), QStringLiteral("Default"));
        QCOMPARE(row->picker()->itemText(row->picker()->count() - 1), QStringLiteral("Custom..."));

        // Choosing Custom... clears the model and shows the free field.
        row->choose(QString::fromLatin1(ModelRowView::kCustomTag));
        QCOMPARE(model.model(), QString());
        QVERIFY(shownIn(row->modelField(), sheet.get()));
        QTest::keyClicks(row->modelField(), QStringLiteral("llama3"));
        QCOMPARE(model.model(), QStringLiteral("llama3"));
        // Typed text equal to a listed id still reads as custom.
        QCOMPARE(row->selection(), QString::fromLatin1(ModelRowView::kCustomTag));
        // Default clears the model and leaves custom mode.
        row->choose(QString::fromLatin1(ModelRowView::kDefaultTag));
        QCOMPARE(model.model(), QString());
        QVERIFY(!model.isCustomModel());

        // A listing that fails leaves the built-in list, empty for this command: only the field.
        server.enqueue(FakeHttpReply::json(503, "down"));
        model.loadModels(m_list->connectors());
        QTRY_VERIFY(!model.isFetchingModels());
        QVERIFY(!shownIn(row->picker(), sheet.get()));
        QVERIFY(shownIn(row->modelField(), sheet.get()));
    }

    // The model loaded with an edited agent survives the sheet's opening listing, while a later
    // connector change resets the model state.
    void appearKeepsTheLoadedModelAndLaterConnectorChangesClearIt()
    {
        m_fetcher = [](Connector) { return slowListing(); };
        m_storage->manager().connectors().upsert(
            apiConnector(QStringLiteral("claude-api"), APIConnectorType::anthropic));
        m_storage->manager().connectors().upsert(cliConnector(QStringLiteral("codex")));
        auto sheet
            = makeSheet(readAgent(storedAgent(QStringLiteral("claude-api"), QStringLiteral("my-model")).id));
        AgentEditorViewModel &model = sheet->editorViewModel();
        QVERIFY(sheet->connectorChangeEnabled());
        QCOMPARE(model.model(), QStringLiteral("my-model"));
        // "my-model" is not in claude-api's built-in list, so it reads as custom.
        QVERIFY(model.isCustomModel());
        auto *row = sheet->form()->findChild<ModelRowView *>();
        // While the listing runs, the built-in list is offered, not the progress line.
        QVERIFY(model.isFetchingModels());
        QVERIFY(shownIn(row->picker(), sheet.get()));
        QVERIFY(!shownIn(row->progressLine(), sheet.get()));

        // A passing test result set just before the change shows that the result is cleared too.
        model.setTestResult(AgentTestResult::succeeded(QStringLiteral("OK"), 5));
        // codex is a command-line connector: the change empties the model, the custom flag, the
        // test result and the listed models, and starts no fetch.
        model.setConnector(QStringLiteral("codex"));
        QCOMPARE(model.model(), QString());
        QVERIFY(!model.isCustomModel());
        QCOMPARE(model.testResult(), std::nullopt);
        QVERIFY(model.dynamicModels().isEmpty());
        QVERIFY(!model.isFetchingModels());
    }

    // Save on an edited agent runs a connection test first and writes only when it passes; a
    // failure keeps the sheet open with the test's message.
    void editSaveTestsThenWritesKeepingTheVacation()
    {
        m_storage->manager().connectors().upsert(apiConnector(QStringLiteral("fake-api")));
        const Agent agent = storedAgent(QStringLiteral("fake-api"));
        // The first send fails at once with "quota exceeded"; the second succeeds after 50 ms.
        m_sender.steps = {{1, QString(), QStringLiteral("quota exceeded")}, {50, QStringLiteral("OK"), {}}};
        auto sheet = makeSheet(agent);
        sheet->editorViewModel().setWebSearchEnabled(true);

        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        // While saving, the button is disabled, so a second click cannot start another test.
        QVERIFY(sheet->isSaving());
        QVERIFY(!sheet->saveButton()->isEnabled());
        QTRY_VERIFY(!sheet->isSaving());
        QVERIFY(sheet->isVisible());
        QVERIFY(sheet->saveError()->contains(QStringLiteral("quota exceeded")));
        QVERIFY(shownIn(sheet->saveErrorLabel(), sheet.get()));
        // The failed test wrote nothing: the stored agent still has web search off.
        QVERIFY(!readAgent(agent.id)->webSearchEnabled);

        // A second Save clears the message before it tests again.
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QCOMPARE(sheet->saveError(), std::nullopt);
        QTRY_VERIFY(!sheet->isVisible());
        QCOMPARE(sheet->result(), int(QDialog::Accepted));
        // One send per Save click.
        QCOMPARE(m_sender.calls, 2);
        const Agent saved = *readAgent(agent.id);
        QVERIFY(saved.webSearchEnabled);
        // The write keeps fields the sheet does not edit, such as the vacation flag and the
        // persona.
        QVERIFY(saved.isOnVacation);
        QCOMPARE(saved.persona, agent.persona);
        QCOMPARE(m_appReloads, 1);
    }

    void editSaveWhoseWriteFailsStaysOpen()
    {
        m_storage->manager().connectors().upsert(apiConnector(QStringLiteral("fake-api")));
        const Agent agent = storedAgent(QStringLiteral("fake-api"));
        auto sheet = makeSheet(agent);
        sheet->editorViewModel().setMemoryEnabled(false);
        // A trigger aborts every update of agents, so the save's write fails after the connection
        // test (a default "OK" step) passes, and the trigger's message becomes the save error.
        m_storage->db().execute(QStringLiteral("CREATE TRIGGER no_updates BEFORE UPDATE ON agents BEGIN "
                                               "SELECT RAISE(ABORT, 'agents are read-only'); END"));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!sheet->isSaving());
        QVERIFY(sheet->isVisible());
        QVERIFY2(sheet->saveError()->contains(QStringLiteral("agents are read-only")),
            qPrintable(*sheet->saveError()));
        // The edits stay for another try.
        QVERIFY(!sheet->editorViewModel().memoryEnabled());
        QCOMPARE(m_appReloads, 0);
    }

    // Cancelling or destroying the sheet while its connection test runs ends the test and writes
    // nothing.
    void cancelDuringASaveWritesNothing()
    {
        m_storage->manager().connectors().upsert(apiConnector(QStringLiteral("fake-api")));
        const Agent agent = storedAgent(QStringLiteral("fake-api"));
        // A 200 ms reply leaves time to press Escape while the test is still running.
        m_sender.steps = {{200, QStringLiteral("OK"), {}}};
        auto sheet = makeSheet(agent);
        sheet->editorViewModel().setWebSearchEnabled(true);
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QVERIFY(sheet->editorViewModel().isTesting());
        QTest::keyClick(sheet.get(), Qt::Key_Escape);
        QVERIFY(!sheet->isVisible());
        QCOMPARE(sheet->result(), int(QDialog::Rejected));
        QVERIFY(!sheet->editorViewModel().isTesting());
        // Waits past the 200 ms reply, so a completion arriving late would already have written.
        QTest::qWait(400);
        QCOMPARE(m_sender.calls, 1);
        QVERIFY(!readAgent(agent.id)->webSearchEnabled);
        QCOMPARE(m_appReloads, 0);

        // Gone altogether while the test runs: nothing is written either.
        m_sender.steps = {{200, QStringLiteral("OK"), {}}};
        auto second = makeSheet(agent);
        second->editorViewModel().setWebSearchEnabled(true);
        QTest::mouseClick(second->saveButton(), Qt::LeftButton);
        // Destroys the sheet while its test is pending; the wait that follows lets the reply
        // arrive with no sheet left.
        second.reset();
        QTest::qWait(400);
        QVERIFY(!readAgent(agent.id)->webSearchEnabled);
    }

    // Cancelling stops a connection test that runs a command-line tool and leaves no running
    // process.
    void closingStopsARunningCommandLineTest()
    {
        const QString path = m_tools.filePath(QStringLiteral("codex-tool"));
        QFile tool(path);
        QVERIFY(tool.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The script replaces itself with a 30-second sleep, so the process lives until something
        // stops it.
        tool.write("#!/bin/sh\nexec sleep 30\n");
        tool.close();
        // Owner execute permission is needed for the process manager to launch the script.
        QVERIFY(
            tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        Connector codex = cliConnector(QStringLiteral("codex"));
        codex.path = path;
        m_storage->manager().connectors().upsert(codex);
        const Agent agent = storedAgent(QStringLiteral("codex"));
        auto sheet = makeSheet(agent);
        sheet->editorViewModel().setShowIntermediateMessages(true);
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        // Waits until the tool has actually started before cancelling.
        QTRY_VERIFY(!m_processes->runningIds().isEmpty());
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(m_processes->runningIds().isEmpty());
        // A short pause, so any late write would have landed before the agent is read back.
        QTest::qWait(100);
        QVERIFY(!readAgent(agent.id)->showIntermediateMessages);
        QCOMPARE(m_appReloads, 0);
    }

    // An agent with an empty name cannot be saved. Return does nothing while Save is disabled, and
    // Escape still closes the sheet.
    void editSaveNeedsANameAndReturnFollowsTheButton()
    {
        Agent agent = storedAgent(QStringLiteral("claude"));
        agent.name = QString();
        m_storage->manager().agents().update(agent);
        auto sheet = makeSheet(readAgent(agent.id));
        QVERIFY(!sheet->saveButton()->isEnabled());
        QTest::keyClick(sheet.get(), Qt::Key_Return);
        QVERIFY(sheet->isVisible());
        QVERIFY(!sheet->isSaving());
        // No connection test was started, which shows that Return did not go around the disabled
        // button.
        QCOMPARE(m_sender.calls, 0);
        QTest::keyClick(sheet.get(), Qt::Key_Escape);
        QVERIFY(!sheet->isVisible());
    }

    // A new agent needs a passing test before Save opens. A later model change closes it again,
    // and Return in the name field then creates the agent.
    void newAgentIsTestedThenCreated()
    {
        m_storage->manager().connectors().upsert(apiConnector(QStringLiteral("fake-api")));
        // One reply for each press of the Test button: the first text is checked in the output
        // label.
        m_sender.steps = {{1, QStringLiteral("OK from the API"), {}}, {1, QStringLiteral("OK"), {}}};
        auto sheet = makeSheet(std::nullopt);
        QWidget *form = sheet->form();
        AgentEditorViewModel &model = sheet->editorViewModel();
        QTest::keyClicks(named<QLineEdit>(form, "nameField"), QStringLiteral("Hal"));
        auto *picker = form->findChild<ConnectorPickerBox *>();
        picker->activated(picker->findData(QStringLiteral("fake-api")));
        QCOMPARE(model.connector(), QStringLiteral("fake-api"));
        QTest::keyClicks(named<QPlainTextEdit>(form, "personaEditor"), QStringLiteral("line one"));
        QTest::keyClick(named<QPlainTextEdit>(form, "personaEditor"), Qt::Key_Return);
        QTest::keyClicks(named<QPlainTextEdit>(form, "personaEditor"), QStringLiteral("line two"));
        // Return inside the persona editor adds a line break instead of submitting.
        QCOMPARE(model.persona(), QStringLiteral("line one\nline two"));
        QVERIFY(sheet->isVisible());
        QVERIFY(!sheet->saveButton()->isEnabled());

        auto *test = named<QAbstractButton>(form, "testButton");
        QTest::mouseClick(test, Qt::LeftButton);
        // The Test button stays disabled while its test runs.
        QVERIFY(!test->isEnabled());
        QTRY_VERIFY(model.testResult().has_value());
        QVERIFY(model.testResult()->success);
        QCOMPARE(named<QLabel>(form, "testOutput")->text(), QStringLiteral("OK from the API"));
        // The timing label ends with the elapsed milliseconds and a closing parenthesis.
        QVERIFY(named<QLabel>(form, "testTime")->text().endsWith(QStringLiteral("ms)")));
        QVERIFY(!shownIn(named<QLabel>(form, "saveGateNote"), sheet.get()));
        QVERIFY(sheet->saveButton()->isEnabled());

        // A model change makes the test stale again.
        model.setModel(QStringLiteral("other"));
        QVERIFY(!sheet->saveButton()->isEnabled());
        QVERIFY(shownIn(named<QLabel>(form, "saveGateNote"), sheet.get()));
        QTest::mouseClick(test, Qt::LeftButton);
        QTRY_VERIFY(sheet->saveButton()->isEnabled());

        // Return in the name field triggers the enabled Save button.
        QTest::keyClick(named<QLineEdit>(form, "nameField"), Qt::Key_Return);
        QVERIFY(!sheet->isVisible());
        QCOMPARE(m_list->agents().size(), 1);
        const Agent created = m_list->agents().first();
        QCOMPARE(created.name, QStringLiteral("Hal"));
        QCOMPARE(created.connector, QStringLiteral("fake-api"));
        QCOMPARE(created.model, QStringLiteral("other"));
        // A new agent starts off vacation.
        QVERIFY(!created.isOnVacation);
        QCOMPARE(m_appReloads, 1);
    }

    // Running a test and showing its outcome moves nothing in the form: the button, the row's
    // height and the blocks below stay where they were, and the result stands at the left.
    void theTestRowKeepsItsLayout()
    {
        m_storage->manager().connectors().upsert(apiConnector(QStringLiteral("fake-api")));
        m_sender.steps = {{200, QStringLiteral("OK"), {}}};
        auto sheet = makeSheet(std::nullopt);
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        QWidget *form = sheet->form();
        AgentEditorViewModel &model = sheet->editorViewModel();
        model.setName(QStringLiteral("Hal"));
        auto *button = named<QAbstractButton>(form, "testButton");
        auto *block = named<QWidget>(form, "connectionTestBlock");
        auto *below = named<QWidget>(form, "personaNameField");
        // Flushes pending layouts, then captures the button's geometry in its parent and the test
        // block and the field below it in form coordinates, so any shift shows up as a changed
        // rectangle.
        const auto place = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            return QList<QRect> {button->geometry(), QRect(block->pos(), block->size()),
                QRect(below->mapTo(form, QPoint()), below->size())};
        };
        const QList<QRect> before = place();

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(model.isTesting());
        QCOMPARE(place(), before);
        QTRY_VERIFY(model.testResult().has_value());
        QVERIFY(model.testResult()->success);
        QCOMPARE(place(), before);
        auto *mark = named<QLabel>(form, "testResultMark");
        auto *output = named<QLabel>(form, "testOutput");
        // The result text starts at most 8 pixels right of the result mark.
        QVERIFY(output->x() - (mark->x() + mark->width()) <= 8);

        // A 200-character failure message must not grow the row or push the blocks below it down.
        model.setTestResult(AgentTestResult::failed(QString(200, QLatin1Char('x'))));
        QCOMPARE(place(), before);
    }

    // A failed connection test or a failed insert leaves the new-agent sheet open with its message
    // and the user's input intact.
    void newAgentFailuresShowAndKeepTheSheet()
    {
        auto sheet = makeSheet(std::nullopt);
        QWidget *form = sheet->form();
        AgentEditorViewModel &model = sheet->editorViewModel();
        model.setName(QStringLiteral("Ann"));
        // No connector stored: the test names the missing one and Save stays off.
        QTest::mouseClick(named<QAbstractButton>(form, "testButton"), Qt::LeftButton);
        QTRY_VERIFY(model.testResult().has_value());
        QVERIFY(shownIn(named<QLabel>(form, "testError"), sheet.get()));
        QCOMPARE(
            named<QLabel>(form, "testError")->text(), QStringLiteral("コネクタ 'claude' が見つかりません"));
        QVERIFY(!sheet->saveButton()->isEnabled());

        // A failing insert keeps the sheet open with its error.
        m_storage->db().execute(QStringLiteral("CREATE TRIGGER no_inserts BEFORE INSERT ON agents BEGIN "
                                               "SELECT RAISE(ABORT, 'no new agents'); END"));
        // A passing result is set directly, which opens Save without running a test.
        model.setTestResult(AgentTestResult::succeeded(QStringLiteral("OK"), 3));
        QVERIFY(sheet->saveButton()->isEnabled());
        // save() reports the failed write by returning false.
        QVERIFY(!sheet->save());
        QVERIFY(sheet->isVisible());
        QVERIFY(sheet->saveError()->contains(QStringLiteral("no new agents")));
        QVERIFY(shownIn(sheet->saveErrorLabel(), sheet.get()));
        QCOMPARE(model.name(), QStringLiteral("Ann"));
        QCOMPARE(m_appReloads, 0);
    }

    // Choosing a preset overwrites the form, closes the popover and keeps the category, so the
    // next opening starts on it.
    void presetsFillTheFormAndTheCategoryIsKept()
    {
        auto sheet = makeSheet(std::nullopt);
        AgentEditorViewModel &model = sheet->editorViewModel();
        QCOMPARE(sheet->selectedPresetCategory(), PersonaPresets::categories().first());
        QTest::mouseClick(named<QAbstractButton>(sheet->form(), "presetButton"), Qt::LeftButton);
        QVERIFY(sheet->showPresetPopover());
        PersonaPresetPicker *picker = sheet->presetPicker();
        // The picker shows six category buttons.
        QCOMPARE(picker->categoryButtons().size(), 6);
        const QString second = PersonaPresets::categories().at(1);
        picker->categoryButtons().at(1)->click();
        QCOMPARE(sheet->selectedPresetCategory(), second);
        // The presets of the second category, in the order of PersonaPresets::all, which is the
        // order the picker's buttons are checked against.
        QList<TraitPreset> expected;
        for (const TraitPreset &preset : PersonaPresets::all())
            if (preset.category == second)
                expected << preset;
        QCOMPARE(picker->presetButtons().size(), expected.size());

        // Hand-made edits made before choosing a preset, which the preset must replace.
        model.setPersonaName(QStringLiteral("自作"));
        model.setTraits(TraitSelection {ToneTrait::blunt, {}, {}, EnergyTrait::hot, {}, {}, {}});
        picker->presetButtons().first()->click();
        // Choosing a preset closes the popover.
        QVERIFY(!sheet->showPresetPopover());
        const TraitPreset &preset = expected.first();
        QCOMPARE(model.presetId(), preset.id);
        QCOMPARE(model.name(), preset.label);
        QCOMPARE(model.personaName(), preset.label);
        QCOMPARE(model.traits(), preset.traits);
        QCOMPARE(named<QLineEdit>(sheet->form(), "personaNameField")->text(), preset.label);
        QCOMPARE(named<QPlainTextEdit>(sheet->form(), "personaEditor")->toPlainText(), preset.persona);
        // The trait rows show the preset's values at once, unset ones with nothing checked.
        const QList<TraitPickerRow *> rows = sheet->form()->findChildren<TraitPickerRow *>();
        // The first row is tone: its selected index is the enum value cast to int, or nothing when
        // the preset leaves tone unset.
        QCOMPARE(rows.first()->selectedIndex(),
            preset.traits.tone ? std::optional<int>(int(*preset.traits.tone)) : std::nullopt);

        // Reopened, the picker still shows the second category.
        QTest::mouseClick(named<QAbstractButton>(sheet->form(), "presetButton"), Qt::LeftButton);
        QCOMPARE(sheet->presetPicker()->category(), second);
    }

    // A preset picked in the avatar picker changes only the working copy. Upload closes the picker
    // and opens the image editor only after a kHandOverMs pause.
    void pickerUploadHandsOverToTheImageEditor()
    {
        auto sheet = makeSheet(readAgent(storedAgent(QStringLiteral("claude")).id));
        AgentEditorViewModel &model = sheet->editorViewModel();
        QTest::mouseClick(named<QAbstractButton>(sheet->form(), "changeAvatarButton"), Qt::LeftButton);
        QVERIFY(sheet->showAvatarPicker());
        AvatarPickerSheet *picker = sheet->avatarPicker();
        // A preset chosen in the picker becomes the working copy's avatar (saved only with Save).
        picker->presetButton(QStringLiteral("cat"))->click();
        QCOMPARE(model.avatar(), AgentAvatar::preset(QStringLiteral("cat")));
        QCOMPARE(named<AvatarView>(sheet->form(), "headerAvatar")->avatar(), model.avatar());
        // Storage still holds the default avatar, because nothing has been saved.
        QCOMPARE(readAgent(QStringLiteral("A1"))->avatar, AgentAvatar());

        QTest::mouseClick(picker->uploadButton(), Qt::LeftButton);
        QVERIFY(!sheet->showAvatarPicker());
        // Halfway through the pause no editor exists yet.
        QTest::qWait(AgentEditorSheet::kHandOverMs / 2);
        QVERIFY(!sheet->imageEditor());
        QTRY_VERIFY(sheet->showAvatarImageEditor());
        sheet->imageEditor()->reject();

        // Closed during the pause: nothing opens; destroyed: the timer finds no sheet.
        auto closed = makeSheet(std::nullopt);
        // Closing the sheet during the pause stops the editor from opening; destroying it leaves
        // the timer with nothing to open.
        closed->switchToImageEditor();
        closed->reject();
        QTest::qWait(AgentEditorSheet::kHandOverMs + 100);
        QVERIFY(!closed->imageEditor());
        auto gone = makeSheet(std::nullopt);
        gone->switchToImageEditor();
        gone.reset();
        QTest::qWait(AgentEditorSheet::kHandOverMs + 100);
    }

    // Picking an unreadable file warns and keeps the avatar; a real image becomes a custom avatar
    // stored on disk.
    void uploadedImageBecomesTheAvatarOrWarns()
    {
        // Uses the real importer, so the file is decoded and copied.
        m_importer = [](QString path) { return AvatarFiles::importCustomImageAsync(path); };
        QTemporaryDir files;
        const QString picture = files.filePath(QStringLiteral("face.png"));
        // A valid 40×30 red PNG, next to a .png file that holds plain text.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture));
        const QString fake = files.filePath(QStringLiteral("fake.png"));
        QFile text(fake);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not an image");
        text.close();

        auto sheet = makeSheet(std::nullopt);
        AgentEditorViewModel &model = sheet->editorViewModel();
        // Presses the upload button, then takes the file dialog the sheet opened and accepts it
        // with the given path.
        const auto choose = [&](const QString &path) {
            QTest::mouseClick(named<QAbstractButton>(sheet->form(), "uploadAvatarButton"), Qt::LeftButton);
            // An earlier dialog may still wait for its deferred deletion: take the one shown.
            QFileDialog *dialog = nullptr;
            for (QFileDialog *candidate :
                sheet->findChildren<QFileDialog *>(QStringLiteral("avatarFileDialog")))
                if (candidate->isVisible())
                    dialog = candidate;
            QVERIFY(dialog);
            // The dialog is window-modal to the sheet and accepts one existing file only.
            QCOMPARE(dialog->windowModality(), Qt::WindowModal);
            QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
            dialog->selectFile(path);
            // Called through QDialog because QFileDialog makes accept protected; virtual dispatch
            // still reaches the file dialog's own accept.
            static_cast<QDialog *>(dialog)->accept();
        };
        choose(fake);
        // The warning appears only after the import has run, so it is polled.
        QTRY_VERIFY(sheet->findChild<QMessageBox *>(QStringLiteral("avatarWarning")));
        QVERIFY(sheet->findChild<QMessageBox *>(QStringLiteral("avatarWarning"))
                    ->text()
                    .startsWith(QStringLiteral("画像を読み込めませんでした")));
        QCOMPARE(model.avatar(), AgentAvatar());
        sheet->findChild<QMessageBox *>(QStringLiteral("avatarWarning"))->close();

        choose(picture);
        QTRY_VERIFY(model.avatar().isCustom());
        // The custom avatar's source names a file that now exists at the custom image path.
        QVERIFY(QFile::exists(AvatarFiles::customImagePath(model.avatar().source().value)));
        QCOMPARE(named<AvatarView>(sheet->form(), "avatarPreview")->avatar(), model.avatar());
        // A custom avatar leaves every preset cell unchecked.
        for (QAbstractButton *cell :
            sheet->form()->findChildren<QAbstractButton *>(QStringLiteral("avatarCell")))
            QVERIFY(!cell->isChecked());
    }

    // The avatar cells show which preset is chosen: there are 12, the first is "robot" and chosen
    // by default, and a custom avatar unchecks them all.
    void avatarCellsFollowTheAvatar()
    {
        auto sheet = makeSheet(std::nullopt);
        AgentEditorViewModel &model = sheet->editorViewModel();
        const QList<QAbstractButton *> cells
            = sheet->form()->findChildren<QAbstractButton *>(QStringLiteral("avatarCell"));
        QCOMPARE(cells.size(), 12);
        QCOMPARE(cells.first()->property("presetId").toString(), QStringLiteral("robot"));
        QVERIFY(cells.first()->isChecked());
        // Choosing the chosen cell again keeps it chosen.
        cells.first()->click();
        QVERIFY(cells.first()->isChecked());
        cells.at(3)->click();
        QCOMPARE(model.avatar(), AgentAvatar::preset(cells.at(3)->property("presetId").toString()));
        QCOMPARE(named<AvatarView>(sheet->form(), "avatarPreview")->avatar(), model.avatar());
        QVERIFY(!cells.first()->isChecked());
        // Switching to a custom avatar from outside the cells unchecks every cell.
        model.setAvatar(AgentAvatar::custom(QStringLiteral("X.png")));
        for (QAbstractButton *cell : cells)
            QVERIFY(!cell->isChecked());
    }

    // Each trait row holds one checked button or none, and clicking the checked button clears the
    // field.
    void traitRowsKeepOneOfFourOrNone()
    {
        auto sheet = makeSheet(std::nullopt);
        AgentEditorViewModel &model = sheet->editorViewModel();
        // The role is set to observer before the rows are read; the role row later shows it as its
        // fourth button.
        model.setTraits(TraitSelection {{}, RoleTrait::observer, {}, {}, {}, {}, {}});
        const QList<TraitPickerRow *> rows = sheet->form()->findChildren<TraitPickerRow *>();
        QCOMPARE(rows.size(), 7);
        TraitPickerRow *tone = rows.first();
        QCOMPARE(tone->caption()->text(), QStringLiteral("口調"));
        QCOMPARE(rows.at(3)->button(2)->text(), QStringLiteral("ユーモア"));
        for (int i = 0; i < tone->count(); ++i)
            QVERIFY(!tone->button(i)->isChecked());

        // The first tone button writes polite; the second replaces it with frank and unchecks the
        // first.
        QTest::mouseClick(tone->button(0), Qt::LeftButton);
        QCOMPARE(tone->button(0)->text(), QStringLiteral("丁寧"));
        QCOMPARE(model.traits().tone, ToneTrait::polite);
        QTest::mouseClick(tone->button(1), Qt::LeftButton);
        QCOMPARE(model.traits().tone, ToneTrait::frank);
        QVERIFY(!tone->button(0)->isChecked());
        QVERIFY(tone->button(1)->isChecked());
        // Clicking the checked button again clears tone to unset, with every button unchecked.
        QTest::mouseClick(tone->button(1), Qt::LeftButton);
        QCOMPARE(model.traits().tone, std::nullopt);
        for (int i = 0; i < tone->count(); ++i)
            QVERIFY(!tone->button(i)->isChecked());
        // The other six fields are untouched.
        QCOMPARE(model.traits(), (TraitSelection {{}, RoleTrait::observer, {}, {}, {}, {}, {}}));
        QVERIFY(rows.at(1)->button(3)->isChecked());
    }

    // Chips follow the fields' fixed order, not the order they were set: expression, energy and
    // tone are set in that order, yet tone's chip comes first.
    void chipsListTheSetTraitsInOrder()
    {
        TraitDisplayView view(TraitSelection {});
        QVERIFY(view.chips().isEmpty());
        // With no traits, only the empty label is shown.
        QVERIFY(!view.emptyLabel()->isHidden());
        TraitSelection traits;
        traits.expression = ExpressionTrait::narrative;
        traits.energy = EnergyTrait::humor;
        traits.tone = ToneTrait::polite;
        view.setTraits(traits);
        QVERIFY(view.emptyLabel()->isHidden());
        QStringList texts;
        for (QLabel *chip : view.chips())
            texts << chip->text();
        QCOMPARE(texts,
            (QStringList {QStringLiteral("口調: 丁寧"), QStringLiteral("テンション: ユーモア"),
                QStringLiteral("表現: 物語的")}));
    }
};

// Builds widgets and dialogs, so the test needs a full GUI application.
QTEST_MAIN(TestAgentEditorSheet)
#include "tst_AgentEditorSheet.moc"
