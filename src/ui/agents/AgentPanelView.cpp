/*
 * Builds the sidebar panel with an agents tab and a connectors tab, each a stack holding a list of
 * cards and an empty state with a detect button, and rebuilds the lists from an
 * AgentListViewModel's signals. The static create wires the panel to the application: it makes and
 * loads the model, then hands the panel factories for the editor and wizard dependencies and the
 * connector set-up presenter. Until each of these is set, the matching add button, double-click
 * and menu entry do nothing. Editing goes through the model's editAgent and its showingAgentEditor
 * flag, with one sheet open at a time. Deletion goes through a confirmation box and an awaited
 * model call.
 */
#include "ui/agents/AgentPanelView.h"

#include "app/AnalyticsManager.h"
#include "app/AppServices.h"
#include "app/AppViewModel.h"
#include "app/ColloquinApplication.h"
#include "app/TutorialTargetRegistry.h"
#include "common/Clock.h"
#include "common/Detach.h"
#include "common/RandomSource.h"
#include "connectors/CLIDetector.h"
#include "connectors/ProcessManager.h"
#include "connectors/SandboxManager.h"
#include "connectors/SystemConnectorProbe.h"
#include "model/AgentNamePool.h"
#include "platform/SystemLanguage.h"
#include "runner/APIMessageSender.h"
#include "runner/AgentConnectionTest.h"
#include "runner/AgentRunner.h"
#include "runner/IntroductionService.h"
#include "storage/DatabaseManager.h"
#include "ui/agents/AgentCardView.h"
#include "ui/agents/AgentListViewModel.h"
#include "ui/agents/AvatarFiles.h"
#include "ui/agents/ConnectorCardView.h"
#include "ui/common/DoubleClickFilter.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemeColors.h"
#include "ui/common/ViewParts.h"
#include "ui/connectors/ConnectorSetupSheet.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

// Category under which a failed detached deletion is logged.
Q_LOGGING_CATEGORY(lcAgentPanel, "colloquin.AgentPanel")

namespace {

// Item data role holding the agent id. It is used to restore the selection after a rebuild and to
// find the agent for the context menu.
constexpr int kAgentIdRole = Qt::UserRole;

} // namespace

AgentPanelView::AgentPanelView(AgentListViewModel &model, TutorialTargetRegistry *targets,
    std::function<void()> reloadAppAgents, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_targets(targets)
    , m_reloadAppAgents(std::move(reloadAppAgents))
{
    setObjectName(QStringLiteral("agentPanelView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    auto *segments = new QWidget(this);
    segments->setMaximumWidth(200);
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    // Button ids are the Tab values, so idClicked can cast the id straight back to a Tab and
    // selectTab can look up its button by the same number.
    m_tabs = new QButtonGroup(this);
    m_tabs->setExclusive(true);
    const QList<std::pair<Tab, QString>> labels {
        {Tab::agents, tr("エージェント", "sidebar.agents")},
        {Tab::connectors, tr("コネクター", "sidebar.connectors")},
    };
    for (const auto &[tab, label] : labels) {
        auto *button = new QPushButton(label, segments);
        button->setCheckable(true);
        button->setObjectName(
            tab == Tab::agents ? QStringLiteral("agentsTab") : QStringLiteral("connectorsTab"));
        m_tabs->addButton(button, int(tab));
        segmentRow->addWidget(button);
    }
    connect(m_tabs, &QButtonGroup::idClicked, this, [this](int id) { selectTab(Tab(id)); });
    header->addWidget(segments);
    header->addStretch(1);
    auto *add = new QToolButton(this);
    add->setObjectName(QStringLiteral("addAgentButton"));
    add->setIcon(Icons::icon(QStringLiteral("plus.circle")));
    add->setAutoRaise(true);
    add->setToolTip(tr("エージェントを追加"));
    // On the agents tab it opens the creation wizard, on the connectors tab the connector set-up
    // (each once the panel has what it needs).
    add->setVisible(false);
    // Reads m_tab at click time, so the same button serves whichever tab is showing.
    connect(add, &QToolButton::clicked, this, [this] {
        if (m_tab == Tab::agents)
            openWizard();
        else
            openConnectorSetup();
    });
    m_add = add;
    header->addWidget(add);
    column->addLayout(header);
    column->addWidget(ViewParts::divider(this));

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("agentPanelContent"));

    m_agentsPage = new QStackedWidget(m_stack);
    m_agentList = new QListWidget(m_agentsPage);
    m_agentList->setObjectName(QStringLiteral("agentList"));
    m_agentList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_agentList->setFrameShape(QFrame::NoFrame);
    m_agentList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_agentList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_agentList, &QWidget::customContextMenuRequested, this, &AgentPanelView::showMenuAt);
    m_agentsPage->addWidget(m_agentList);

    m_empty = new QWidget(m_agentsPage);
    m_empty->setObjectName(QStringLiteral("agentsEmptyState"));
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch(1);
    auto *noAgents = new QLabel(tr("No agents configured"), m_empty);
    noAgents->setAlignment(Qt::AlignCenter);
    QFont caption = noAgents->font();
    caption.setPixelSize(11);
    noAgents->setFont(caption);
    QPalette secondary = noAgents->palette();
    secondary.setColor(QPalette::WindowText, ThemeColors::current(ColorToken::SecondaryText));
    noAgents->setPalette(secondary);
    emptyColumn->addWidget(noAgents);
    auto *detect = new QPushButton(tr("Detect Connectors"), m_empty);
    detect->setObjectName(QStringLiteral("detectConnectorsButton"));
    detect->setFlat(true);
    detect->setFont(caption);
    connect(detect, &QPushButton::clicked, &m_model, &AgentListViewModel::detectConnectors);
    // Both detect buttons are disabled while a detection runs and enabled again when the model's
    // flag drops.
    connect(&m_model, &AgentListViewModel::isDetectingConnectorsChanged, detect,
        [this, detect] { detect->setEnabled(!m_model.isDetectingConnectors()); });
    m_detect = detect;
    emptyColumn->addWidget(detect, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_agentsPage->addWidget(m_empty);
    m_stack->addWidget(m_agentsPage);

    // A double click on a connector's row, or its "編集", opens the connector set-up on its list
    // of all connectors; selecting a row only highlights it.
    m_connectorsPage = new QStackedWidget(m_stack);
    m_connectorList = new QListWidget(m_connectorsPage);
    m_connectorList->setObjectName(QStringLiteral("connectorList"));
    m_connectorList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_connectorList->setFrameShape(QFrame::NoFrame);
    m_connectorList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This menu only fires once setConnectorSetup has switched on the custom context menu. The
    // check also ignores right-clicks on empty space below the rows.
    connect(m_connectorList, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        if (!m_presentConnectorSetup || !m_connectorList->itemAt(position))
            return;
        QMenu *menu = buildConnectorMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_connectorList->viewport()->mapToGlobal(position));
    });
    m_connectorsPage->addWidget(m_connectorList);
    m_connectorsEmpty = new QWidget(m_connectorsPage);
    m_connectorsEmpty->setObjectName(QStringLiteral("connectorsEmptyState"));
    auto *noConnectorsColumn = new QVBoxLayout(m_connectorsEmpty);
    noConnectorsColumn->setSpacing(8);
    noConnectorsColumn->addStretch(1);
    auto *noConnectors = new QLabel(tr("コネクタが未設定です"), m_connectorsEmpty);
    noConnectors->setAlignment(Qt::AlignCenter);
    noConnectors->setFont(caption);
    noConnectors->setPalette(secondary);
    noConnectorsColumn->addWidget(noConnectors);
    auto *detectConnectors = new QPushButton(tr("コネクタを検出"), m_connectorsEmpty);
    detectConnectors->setObjectName(QStringLiteral("detectConnectorsTabButton"));
    detectConnectors->setFlat(true);
    detectConnectors->setFont(caption);
    connect(detectConnectors, &QPushButton::clicked, &m_model, &AgentListViewModel::detectConnectors);
    connect(&m_model, &AgentListViewModel::isDetectingConnectorsChanged, detectConnectors,
        [this, detectConnectors] { detectConnectors->setEnabled(!m_model.isDetectingConnectors()); });
    m_detectConnectors = detectConnectors;
    noConnectorsColumn->addWidget(detectConnectors, 0, Qt::AlignHCenter);
    noConnectorsColumn->addStretch(1);
    m_connectorsPage->addWidget(m_connectorsEmpty);
    m_stack->addWidget(m_connectorsPage);
    column->addWidget(m_stack, 1);

    // Targets are registered only when a registry was passed, and the destructor unregisters the
    // same two widgets.
    if (m_targets) {
        m_targets->registerTarget(TutorialTarget::AgentList, m_stack);
        m_targets->registerTarget(TutorialTarget::AddAgent, m_add);
    }

    // A selected row's texts take the selection's text colour.
    connect(
        m_agentList, &QListWidget::itemSelectionChanged, this, [this] { highlightSelection(m_agentList); });
    connect(m_connectorList, &QListWidget::itemSelectionChanged, this,
        [this] { highlightSelection(m_connectorList); });
    connect(&m_model, &AgentListViewModel::agentsChanged, this, &AgentPanelView::rebuildAgents);
    // Opens the editor when the model's flag turns on and no sheet is open. The flag turning off
    // needs no handling here, because the sheet's closing is what clears it.
    connect(&m_model, &AgentListViewModel::showingAgentEditorChanged, this, [this] {
        if (m_model.showingAgentEditor() && !m_editor)
            openEditor(m_model.editingAgent());
    });
    connect(&m_model, &AgentListViewModel::connectorsChanged, this, &AgentPanelView::rebuildConnectors);
    // The agents tab is selected before the rebuilds, so rebuildConnectors only marks the
    // connectors stale and builds them on the first switch to that tab.
    selectTab(Tab::agents);
    rebuildAgents();
    rebuildConnectors();
}

AgentPanelView::~AgentPanelView()
{
    if (m_targets) {
        m_targets->unregisterTarget(TutorialTarget::AgentList, m_stack);
        m_targets->unregisterTarget(TutorialTarget::AddAgent, m_add);
    }
}

// Makes the model and the panel and reparents the model to the panel, so the model is deleted with
// it. The returned widget needs no further setup.
QWidget *AgentPanelView::create(ColloquinApplication &app, QWidget *parent)
{
    AnalyticsManager &analytics = app.services().analytics();
    // The deletion recorder captures analytics by reference, so the application's services must
    // outlive the model.
    auto *model = new AgentListViewModel(
        app.storage(), app.services().processes(), app.services().runner(),
        [&analytics] { analytics.track(AnalyticsManager::Event::AgentDeleted); },
        CLIDetector::Context::system());
    // Loaded before the panel is made, so that its rows are made once.
    model->loadAgents();
    AppViewModel &appViewModel = app.appViewModel();
    auto *panel = new AgentPanelView(
        *model, &app.services().tutorialTargets(), [&appViewModel] { appViewModel.reloadAgents(); }, parent);
    model->setParent(panel);
    // The editor's connection test sends through its own API sender, kept alive by every test
    // made with it (a test may still run when the sheet or the panel is gone).
    auto sender = std::make_shared<APIMessageSender>(app.services().apiDependencies());
    DatabaseManager &storage = app.storage();
    const APIMessageConnector::Dependencies api = app.services().apiDependencies();
    ProcessManager &processes = app.services().processes();
    SandboxManager &sandbox = app.services().sandbox();
    // Each opening gets a new sheet with a new view model.
    const AgentEditorSheet::ConnectorSetupPresenter presentConnectorSetup =
        [services = app.services().connectorSetupServices()](QWidget *parent, std::function<void()> closed) {
            return static_cast<QDialog *>(ConnectorSetupSheet::present(
                services, parent, [closed = std::move(closed)](bool) { closed(); }));
        };
    // This factory runs on every editor opening, so each sheet gets its own connection test. It
    // captures storage, processes, sandbox and appViewModel by reference, which requires the
    // application to outlive the panel.
    panel->setEditorDependencies([sender, &storage, &processes, &sandbox, api, &appViewModel, presentConnectorSetup] {
        AgentConnectionTest::Services services;
        services.connectors = &storage.connectors();
        services.launcher = &processes;
        services.sender = sender.get();
        services.sandbox = &sandbox;
        AgentEditorSheet::Dependencies dependencies;
        // The deleter's copy of sender is what keeps the shared sender alive for as long as the
        // test exists.
        dependencies.test = std::shared_ptr<AgentConnectionTest>(
            new AgentConnectionTest(services), [sender](AgentConnectionTest *test) { delete test; });
        dependencies.fetchModels = AgentEditorViewModel::sheetFetcher(api);
        dependencies.importAvatar = [](QString path) { return AvatarFiles::importCustomImageAsync(path); };
        dependencies.reloadApp = [&appViewModel] {
            appViewModel.reloadAgents();
            appViewModel.reloadSessions();
        };
        dependencies.manageConnectors = presentConnectorSetup;
        return dependencies;
    });
    AppServices &services = app.services();
    // One probe is shared by every wizard the panel opens.
    auto probe = std::make_shared<SystemConnectorProbe>(services.network());
    panel->setWizardDependencies([&services, &storage, probe, api] {
        AgentCreationWizardSheet::Dependencies dependencies;
        dependencies.services.storage = &storage;
        dependencies.services.probe = probe;
        dependencies.services.sandbox = &services.sandbox();
        // Owned by the services, which outlive every sheet.
        dependencies.services.introductions = std::shared_ptr<IntroductionGenerator>(
            &services.introductions(), [](IntroductionGenerator *) {});
        // Each wizard gets a fresh random source and clock.
        dependencies.services.random = std::make_shared<SystemRandomSource>();
        dependencies.services.clock = std::make_shared<SystemClock>();
        dependencies.services.locale = AgentNamePool::localeFor(SystemLanguage::system());
        dependencies.fetchModels = AgentEditorViewModel::sheetFetcher(api);
        return dependencies;
    });
    panel->setConnectorSetup(presentConnectorSetup);
    // Agents added or removed elsewhere: the panel's list follows the app-wide count.
    auto count = std::make_shared<qsizetype>(appViewModel.agents().size());
    connect(&appViewModel, &AppViewModel::agentsChanged, model, [model, count, &appViewModel] {
        if (appViewModel.agents().size() != *count) {
            *count = appViewModel.agents().size();
            model->loadAgents();
        }
    });
    return panel;
}

// Spontaneous shows, which come from the window system, are ignored; only shows the application
// itself triggers reload.
void AgentPanelView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // The first show takes the lists read when the panel was made; a later one reads afresh.
    if (std::exchange(m_shownBefore, true) || !m_model.hasLoaded())
        m_model.loadAgents();
    // An empty connector list starts a detection on each such show, which the model ignores if one
    // is already running.
    if (m_model.connectors().isEmpty())
        m_model.detectConnectors();
}

void AgentPanelView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A theme switch: the chosen tab takes the new scheme's accent, the other its plain look
    // (after the new palette has reached the buttons).
    if (ThemeColors::isPaletteChange(event))
        QMetaObject::invokeMethod(
            this, [this] { selectTab(m_tab); }, Qt::QueuedConnection);
}

// Records the tab and checks its button, then repaints both buttons from the application palette,
// using accent colours for the checked one. It switches the stack page (0 for agents, 1 for
// connectors) and shows the add button only when that tab's dependency is set. It also performs a
// connectors rebuild that was deferred while another tab showed.
void AgentPanelView::selectTab(Tab tab)
{
    m_tab = tab;
    m_tabs->button(int(tab))->setChecked(true);
    // The selected tab in the accent colour, the other as a plain button.
    for (QAbstractButton *button : m_tabs->buttons()) {
        QPalette palette = QApplication::palette();
        if (button->isChecked()) {
            palette.setColor(QPalette::Button, ThemeColors::current(ColorToken::Accent));
            palette.setColor(QPalette::ButtonText, ThemeColors::current(ColorToken::OnAccent));
        }
        button->setPalette(palette);
    }
    m_stack->setCurrentIndex(tab == Tab::agents ? 0 : 1);
    m_add->setVisible(tab == Tab::agents ? bool(m_wizardDependencies) : bool(m_presentConnectorSetup));
    if (tab == Tab::connectors && m_connectorsStale)
        rebuildConnectors();
}

// Stored, then selectTab reruns so the add button appears as soon as the wizard can open.
void AgentPanelView::setWizardDependencies(WizardDependencies dependencies)
{
    m_wizardDependencies = std::move(dependencies);
    selectTab(m_tab);
}

// On completion the sheet's callback rereads the panel's agents and then the app-wide list; the
// created agent passed to it is not used.
void AgentPanelView::openWizard()
{
    if (m_wizard || !m_wizardDependencies)
        return;
    auto *sheet = new AgentCreationWizardSheet(
        m_model, m_wizardDependencies(),
        [this](const Agent &) {
            m_model.loadAgents();
            if (m_reloadAppAgents)
                m_reloadAppAgents();
        },
        window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_wizard = sheet;
    sheet->open();
}

// Also switches the connector list's context menu on or off with the presenter, so the right-click
// menu appears only when its edit action has something to open.
void AgentPanelView::setConnectorSetup(AgentEditorSheet::ConnectorSetupPresenter present)
{
    m_presentConnectorSetup = std::move(present);
    m_connectorList->setContextMenuPolicy(
        m_presentConnectorSetup ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
    selectTab(m_tab); // the add button follows; the rows open the set-up through it when clicked
}

// The presenter returns the sheet, which is kept so a request while it is visible is ignored. The
// closed callback goes through a QPointer because the panel may be gone when the sheet closes, and
// loadAgents rereads the connectors too.
void AgentPanelView::openConnectorSetup()
{
    if ((m_connectorSetup && m_connectorSetup->isVisible()) || !m_presentConnectorSetup)
        return;
    QPointer<AgentPanelView> self(this);
    m_connectorSetup = m_presentConnectorSetup(window(), [self] {
        if (self)
            self->m_model.loadAgents();
    });
}

// The single edit action opens the set-up on all connectors; it does not pass the row that was
// clicked.
QMenu *AgentPanelView::buildConnectorMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    QAction *edit = menu->addAction(Icons::icon(QStringLiteral("pencil")), tr("編集"));
    edit->setObjectName(QStringLiteral("editConnectorAction"));
    connect(edit, &QAction::triggered, this, &AgentPanelView::openConnectorSetup);
    return menu;
}

void AgentPanelView::setEditorDependencies(EditorDependencies dependencies)
{
    m_editorDependencies = std::move(dependencies);
    selectTab(m_tab);
}

// Opens at most one editor sheet and passes agent through as given, which may be empty.
void AgentPanelView::openEditor(const std::optional<Agent> &agent)
{
    if (m_editor || !m_editorDependencies)
        return;
    auto *sheet = new AgentEditorSheet(m_model, agent, m_editorDependencies(), window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_editor = sheet;
    // The list model's flag follows the sheet: set while it is open, cleared when it closes.
    m_model.setShowingAgentEditor(true);
    // finished fires on accept and reject alike, so the flag clears however the sheet is closed.
    connect(sheet, &QDialog::finished, this, [this] { m_model.setShowingAgentEditor(false); });
    sheet->open();
}

QAbstractButton *AgentPanelView::tabButton(Tab tab) const
{
    return m_tabs->button(int(tab));
}

// The id of the first selected row; with single selection there is at most one.
std::optional<QString> AgentPanelView::selectedAgentId() const
{
    const QList<QListWidgetItem *> selected = m_agentList->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return selected.first()->data(kAgentIdRole).toString();
}

// Rebuilds every row from the model and restores the selection by agent id across the clear. An
// agent that has vanished just leaves nothing selected. The page shows the empty state when there
// are no agents.
void AgentPanelView::rebuildAgents()
{
    const std::optional<QString> selected = selectedAgentId();
    m_agentList->clear();
    for (const Agent &agent : m_model.agents()) {
        auto *item = new QListWidgetItem(m_agentList);
        item->setData(kAgentIdRole, agent.id);
        auto *card = new AgentCardView(agent, m_agentList);
        card->setContentsMargins(8, 0, 8, 0);
        // The row height follows the card's size hint, measured before the card is placed in the
        // list.
        item->setSizeHint(card->sizeHint());
        m_agentList->setItemWidget(item, card);
        // The editor opens once the panel has what it needs (it may come after the rows).
        new DoubleClickFilter(card, [this, agent] {
            if (m_editorDependencies)
                m_model.editAgent(agent);
        });
        if (selected == agent.id)
            item->setSelected(true);
    }
    highlightSelection(m_agentList);
    m_agentsPage->setCurrentWidget(
        m_model.agents().isEmpty() ? m_empty : static_cast<QWidget *>(m_agentList));
}

// Cards do not follow the list's selection on their own, so each card's highlight is set from its
// item's state. It serves both lists, telling the two card kinds apart by type.
void AgentPanelView::highlightSelection(QListWidget *list)
{
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        if (auto *card = qobject_cast<AgentCardView *>(list->itemWidget(item)))
            card->setHighlighted(item->isSelected());
        else if (auto *connector = qobject_cast<ConnectorCardView *>(list->itemWidget(item)))
            connector->setHighlighted(item->isSelected());
    }
}

// While another tab is showing, only the stale flag is set, and selectTab rebuilds when the
// connectors tab is chosen. Otherwise rows are rebuilt keyed by command, so the selection survives
// as long as a connector with the same command remains.
void AgentPanelView::rebuildConnectors()
{
    m_connectorsStale = m_tab != Tab::connectors;
    if (m_connectorsStale)
        return;
    QString selected;
    if (const QList<QListWidgetItem *> items = m_connectorList->selectedItems(); !items.isEmpty())
        selected = items.first()->data(Qt::UserRole).toString();
    m_connectorList->clear();
    for (const Connector &connector : m_model.connectors()) {
        auto *item = new QListWidgetItem(m_connectorList);
        item->setData(Qt::UserRole, connector.command);
        item->setToolTip(connector.executablePath());
        auto *card = new ConnectorCardView(connector, m_connectorList);
        card->setContentsMargins(8, 0, 8, 0);
        item->setSizeHint(card->sizeHint());
        m_connectorList->setItemWidget(item, card);
        // Every row opens the same set-up; the row's connector is not passed to it.
        new DoubleClickFilter(card, [this] { openConnectorSetup(); });
        if (connector.command == selected)
            item->setSelected(true);
    }
    highlightSelection(m_connectorList);
    m_connectorsPage->setCurrentWidget(
        m_model.connectors().isEmpty() ? m_connectorsEmpty : static_cast<QWidget *>(m_connectorList));
}

// The edit action appears only once editor dependencies are set. The vacation entry's label and
// icon follow the snapshot's isOnVacation flag, and toggleVacation stores the opposite of that
// same snapshot, so the entry does what it says even if storage changed meanwhile.
QMenu *AgentPanelView::buildMenu(const Agent &agent, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    if (m_editorDependencies) {
        QAction *edit = menu->addAction(Icons::icon(QStringLiteral("pencil")), tr("Edit"));
        edit->setObjectName(QStringLiteral("editAction"));
        connect(edit, &QAction::triggered, this, [this, agent] { m_model.editAgent(agent); });
        menu->addSeparator();
    }
    QAction *vacation = agent.isOnVacation
        ? menu->addAction(Icons::icon(QStringLiteral("sun.max")), tr("休止を解除"))
        : menu->addAction(Icons::icon(QStringLiteral("moon.zzz")), tr("全てのセッションで休止"));
    vacation->setObjectName(QStringLiteral("vacationAction"));
    // After the model's write, the app-wide agents are reloaded as well.
    connect(vacation, &QAction::triggered, this, [this, agent] {
        m_model.toggleVacation(agent);
        if (m_reloadAppAgents)
            m_reloadAppAgents();
    });
    menu->addSeparator();
    QAction *remove = menu->addAction(Icons::icon(QStringLiteral("trash"), ColorToken::Red), tr("Delete"));
    remove->setObjectName(QStringLiteral("deleteAction"));
    connect(remove, &QAction::triggered, this, [this, agent] { confirmDeletion(agent); });
    return menu;
}

// Finds the agent by the row's id in the model's current list; if that id is no longer present, no
// menu opens.
void AgentPanelView::showMenuAt(const QPoint &position)
{
    QListWidgetItem *item = m_agentList->itemAt(position);
    if (!item)
        return;
    const QString id = item->data(kAgentIdRole).toString();
    for (const Agent &agent : m_model.agents()) {
        if (agent.id != id)
            continue;
        QMenu *menu = buildMenu(agent, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_agentList->viewport()->mapToGlobal(position));
        return;
    }
}

void AgentPanelView::confirmDeletion(const Agent &agent)
{
    // The old box is closed before m_agentToDelete is set, because closing it runs its finished
    // handler, which clears the pending agent.
    if (m_confirmation)
        m_confirmation->close();
    m_agentToDelete = agent;
    auto *box = new QMessageBox(QMessageBox::Warning, tr("エージェントを削除"),
        m_model.deleteConfirmationText(agent), QMessageBox::NoButton, window());
    box->setObjectName(QStringLiteral("deleteConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton *cancel = box->addButton(tr("キャンセル"), QMessageBox::RejectRole);
    QPushButton *remove = box->addButton(tr("削除"), QMessageBox::DestructiveRole);
    // Cancel is both the default and the escape button, so Enter and Escape both keep the agent.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        // The pending agent is taken out whichever button was pressed, so it never outlives its
        // box.
        const std::optional<Agent> pending = std::exchange(m_agentToDelete, std::nullopt);
        if (box->clickedButton() == remove && pending)
            detach(deleteConfirmed(*pending), lcAgentPanel(), QStringLiteral("deleting an agent"));
    });
    m_confirmation = box;
    box->open();
}

// Awaits the model's deletion. The QPointer covers a panel destroyed meanwhile, in which case
// nothing after the await runs. Otherwise it reloads the app-wide agents even when nothing was
// removed, clears the list selection, and reports the outcome through deletionFinished.
QCoro::Task<> AgentPanelView::deleteConfirmed(Agent agent)
{
    QPointer<AgentPanelView> self(this);
    const bool removed = co_await m_model.deleteAgent(agent.id);
    if (!self)
        co_return;
    if (m_reloadAppAgents)
        m_reloadAppAgents();
    m_agentList->clearSelection();
    Q_EMIT deletionFinished(removed);
}
