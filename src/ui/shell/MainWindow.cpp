#include "ui/shell/MainWindow.h"

#include "app/AppViewModel.h"
#include "app/TutorialTargetRegistry.h"
#include "common/Logging.h"
#include "platform/gui/FirstFrameProbe.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemeColors.h"
#include "ui/common/ToastOverlay.h"
#include "ui/common/ViewParts.h"
#include "ui/shell/FirstLaunchSequence.h"
#include "ui/shell/SettingsWindow.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

COLLOQUIN_LOG(lcMainWindow, "MainWindow")

namespace {

constexpr char kAppTitle[] = "Colloquin.AI";

// Looks at every window of the application as it shows. One without a title of its own
// (sheets, confirmations) is named after the product, as the main window is; the platform would
// show the application's internal name there otherwise. Every dialog gets the quit action: a
// window blocked by a modal dialog hears none of its own shortcuts, so Ctrl+Q must also belong to
// the dialog in front.
class ShownWindows : public QObject
{
public:
    ShownWindows(QAction *quit, QObject *parent)
        : QObject(parent)
        , m_quit(quit)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow())
            return false;
        const Qt::WindowType type = widget->windowType();
        const bool dialog = type == Qt::Dialog || type == Qt::Sheet;
        if ((dialog || type == Qt::Window) && widget->windowTitle().isEmpty())
            widget->setWindowTitle(QString::fromLatin1(kAppTitle));
        if (dialog && !widget->actions().contains(m_quit))
            widget->addAction(m_quit);
        return false;
    }

private:
    QAction *m_quit;
};

QWidget *blank(QWidget *parent, const QString &name)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(name);
    return widget;
}

QWidget *built(const std::function<QWidget *(QWidget *)> &hook, QWidget *parent, const QString &name)
{
    QWidget *widget = hook ? hook(parent) : nullptr;
    return widget ? widget : blank(parent, name);
}

// Covers its parent, following its size; takes clicks only where it has children.
class Layer : public QWidget
{
public:
    explicit Layer(QWidget *parent)
        : QWidget(parent)
    {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                child->setGeometry(rect());
        }
        return QWidget::eventFilter(watched, event);
    }
};

} // namespace

MainWindow::MainWindow(AppViewModel &appViewModel, ToastManager &toasts,
    TutorialTargetRegistry &tutorialTargets, ShellHooks hooks, QWidget *parent)
    : QMainWindow(parent)
    , m_app(appViewModel)
    , m_targets(tutorialTargets)
    , m_hooks(std::move(hooks))
{
    setWindowTitle(QString::fromLatin1(kAppTitle));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kDefaultWidth, kDefaultHeight);

    m_central = new QWidget(this);
    auto *layout = new QVBoxLayout(m_central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_warning = new QFrame(m_central);
    m_warning->setObjectName(QStringLiteral("storageWarning"));
    m_warning->setFrameShape(QFrame::StyledPanel);
    auto *warningLayout = new QHBoxLayout(m_warning);
    m_warningText = new QLabel(m_warning);
    m_warningText->setWordWrap(true);
    m_warningText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *dismiss = new QPushButton(tr("閉じる"), m_warning);
    dismiss->setObjectName(QStringLiteral("dismissStorageWarning"));
    connect(dismiss, &QPushButton::clicked, m_warning, &QWidget::hide);
    warningLayout->addWidget(m_warningText, 1);
    warningLayout->addWidget(dismiss);
    m_warning->hide();
    layout->addWidget(m_warning);

    m_splitter = new QSplitter(Qt::Horizontal, m_central);
    m_splitter->addWidget(buildSidebar(m_splitter));
    m_splitter->addWidget(buildContent(m_splitter));
    m_splitter->addWidget(buildRightPanel(m_splitter));
    // Dragging a side column's handle past its minimum folds it away; the chat stays.
    m_splitter->setChildrenCollapsible(true);
    m_splitter->setCollapsible(1, false);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setStretchFactor(2, 0);
    layout->addWidget(m_splitter, 1);
    setCentralWidget(m_central);

    // Toasts lie over the columns; the tutorial over everything.
    m_toastOverlay = new ToastOverlay(toasts, m_splitter);
    auto *tutorialLayer = new Layer(m_central);
    tutorialLayer->setObjectName(QStringLiteral("tutorialLayer"));
    tutorialLayer->setAttribute(Qt::WA_TransparentForMouseEvents);

    buildMenus();
    qApp->installEventFilter(new ShownWindows(m_quitAction, this));
    m_firstLaunch = new FirstLaunchSequence(this, m_app, m_hooks);
    // The first start's sheets are not modal, so that the window can always be closed and its
    // menu used to quit; meanwhile the window takes no other input.
    connect(m_firstLaunch, &FirstLaunchSequence::openSheetChanged, this, &MainWindow::syncFirstLaunchGuard);

    connect(&m_app, &AppViewModel::selectedSessionIdChanged, this, &MainWindow::updateSelection);
    connect(&m_app, &AppViewModel::sessionsChanged, this, &MainWindow::updateSelection);
    connect(&m_app, &AppViewModel::rightPanelModeChanged, this, &MainWindow::updateRightPanel);
    connect(&m_app, &AppViewModel::showTutorialChanged, this, &MainWindow::updateTutorial);
    connect(&m_app, &AppViewModel::tutorialStepChanged, this, &MainWindow::updateTutorial);
    connect(&m_targets, &TutorialTargetRegistry::targetsChanged, this, &MainWindow::queueTutorialUpdate);
    // The first start's sheets follow the window's first frame: the window appears without
    // waiting for them, and they open centred where the window system placed it.
    connect(this, &MainWindow::shown, m_firstLaunch, [this] {
        FirstFrameProbe::afterFirstFrame(this, [sequence = QPointer<FirstLaunchSequence>(m_firstLaunch)] {
            if (sequence)
                sequence->checkFirstLaunch();
        });
    });
    connect(this, &MainWindow::shown, this, &MainWindow::showTutorialIfNeeded);
    refreshPlaceholder();
    updateSelection();
    updateRightPanel();
}

void MainWindow::refreshPlaceholder()
{
    auto *symbol = m_placeholder->findChild<QLabel *>(QStringLiteral("placeholderSymbol"));
    symbol->setPixmap(Icons::icon(QStringLiteral("bubble.left.and.bubble.right"), ColorToken::TertiaryText)
                          .pixmap(QSize(40, 40), devicePixelRatioF()));
    auto *text = m_placeholder->findChild<QLabel *>(QStringLiteral("placeholderText"));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, ThemeColors::current(ColorToken::SecondaryText));
    text->setPalette(palette);
}

void MainWindow::refreshSegments()
{
    // The selected segment in the accent colour, the others as plain buttons.
    for (QAbstractButton *segment : m_segments->buttons()) {
        QPalette palette = QApplication::palette();
        if (segment->isChecked()) {
            palette.setColor(QPalette::Button, ThemeColors::current(ColorToken::Accent));
            palette.setColor(QPalette::ButtonText, ThemeColors::current(ColorToken::OnAccent));
        }
        segment->setPalette(palette);
    }
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // A top-level window hears of a new application palette as its own palette change.
    if (ThemeColors::isPaletteChange(event)) {
        refreshPlaceholder();
        refreshSegments();
    }
}

MainWindow::~MainWindow()
{
    delete m_settingsWindow;
    // The columns' views (tutorial targets among them) die after this body, when the window is
    // no longer a MainWindow: they must not call back into it.
    disconnect(&m_targets, nullptr, this, nullptr);
    for (QObject *target : m_targets.targets()) {
        disconnect(target, nullptr, this, nullptr);
        for (QObject *around = target; around && around != m_central; around = around->parent())
            around->removeEventFilter(this);
    }
}

void MainWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(tr("ファイル"));
    QAction *settings = m_settingsAction = file->addAction(tr("Settings..."));
    settings->setObjectName(QStringLiteral("settingsAction"));
    // Set explicitly: the platform's "preferences" key is not Ctrl+, everywhere.
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setShortcutContext(Qt::ApplicationShortcut);
    settings->setMenuRole(QAction::NoRole);
    connect(settings, &QAction::triggered, this, &MainWindow::openSettings);
    file->addSeparator();
    QAction *quit = m_quitAction = file->addAction(tr("終了"));
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    quit->setMenuRole(QAction::NoRole);
    // Through the event loop, so the quit handler runs.
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    QMenu *help = menuBar()->addMenu(tr("ヘルプ"));
    QAction *about = help->addAction(tr("Colloquin.AIについて"));
    about->setObjectName(QStringLiteral("aboutAction"));
    about->setMenuRole(QAction::NoRole);
    connect(about, &QAction::triggered, this, [this] {
        QMessageBox::about(this, tr("Colloquin.AIについて"),
            QStringLiteral("<b>%1</b> %2<br>%3")
                .arg(QString::fromLatin1(kAppTitle), QApplication::applicationVersion(),
                    tr("複数のAIエージェントとのグループ会話")));
    });
}

QWidget *MainWindow::buildSidebar(QWidget *parent)
{
    m_sidebar = new QWidget(parent);
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    m_sidebar->setMinimumWidth(kSidebarMin);
    m_sidebar->setMaximumWidth(kSidebarMax);
    auto *column = new QVBoxLayout(m_sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(built(m_hooks.sessionList, m_sidebar, QStringLiteral("sessionList")), 1);
    column->addWidget(ViewParts::divider(m_sidebar));
    column->addWidget(built(m_hooks.agentPanel, m_sidebar, QStringLiteral("agentPanel")), 1);
    return m_sidebar;
}

QWidget *MainWindow::buildContent(QWidget *parent)
{
    m_content = new QStackedWidget(parent);
    m_content->setObjectName(QStringLiteral("content"));

    m_placeholder = new QWidget(m_content);
    m_placeholder->setObjectName(QStringLiteral("placeholder"));
    auto *stack = new QVBoxLayout(m_placeholder);
    stack->setSpacing(12);
    stack->addStretch(1);
    auto *symbol = new QLabel(m_placeholder);
    symbol->setObjectName(QStringLiteral("placeholderSymbol"));
    symbol->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(tr("Select a session to start chatting"), m_placeholder);
    text->setObjectName(QStringLiteral("placeholderText"));
    text->setAlignment(Qt::AlignCenter);
    stack->addWidget(symbol);
    stack->addWidget(text);
    stack->addStretch(1);
    m_content->addWidget(m_placeholder);
    return m_content;
}

QWidget *MainWindow::buildRightPanel(QWidget *parent)
{
    m_rightPanel = new QWidget(parent);
    m_rightPanel->setObjectName(QStringLiteral("rightPanel"));
    m_rightPanel->setMinimumWidth(kPanelMin);
    m_rightPanel->setMaximumWidth(kPanelMax);
    auto *column = new QVBoxLayout(m_rightPanel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The segmented picker: one checkable button per offered mode.
    auto *picker = new QWidget(m_rightPanel);
    picker->setObjectName(QStringLiteral("rightPanelPicker"));
    auto *row = new QHBoxLayout(picker);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(0);
    m_segments = new QButtonGroup(picker);
    m_segments->setExclusive(true);
    for (AppViewModel::RightPanelMode mode : AppViewModel::availableModes()) {
        auto *segment = new QPushButton(AppViewModel::label(mode), picker);
        segment->setObjectName(QStringLiteral("segment"));
        segment->setCheckable(true);
        segment->setFlat(false);
        m_segments->addButton(segment, int(mode));
        row->addWidget(segment, 1);
    }
    connect(m_segments, &QButtonGroup::idClicked, this,
        [this](int id) { m_app.setRightPanelMode(AppViewModel::RightPanelMode(id)); });
    connect(m_segments, &QButtonGroup::buttonToggled, this, &MainWindow::refreshSegments);
    column->addWidget(picker);
    column->addWidget(ViewParts::divider(m_rightPanel));

    // Holds only the page of the mode shown (see updateRightPanel).
    m_panels = new QStackedWidget(m_rightPanel);
    column->addWidget(m_panels, 1);
    return m_rightPanel;
}

QWidget *MainWindow::rightPanelPage() const
{
    return m_panels->currentWidget();
}

QList<QAbstractButton *> MainWindow::segments() const
{
    return m_segments->buttons();
}

QString MainWindow::expectedTitle() const
{
    const std::optional<Session> session = m_app.selectedSession();
    return session ? session->title : QString::fromLatin1(kAppTitle);
}

void MainWindow::updateSelection()
{
    setWindowTitle(expectedTitle());
    const std::optional<Session> session = m_app.selectedSession();
    if (!session) {
        // No session: the chat screen goes away with its state.
        if (m_chatScreen)
            m_chatScreen->deleteLater();
        m_chatScreen.clear();
        m_content->setCurrentWidget(m_placeholder);
        return;
    }
    if (!m_chatScreen) {
        m_chatScreen = m_hooks.chatScreen ? m_hooks.chatScreen(m_content, *session) : nullptr;
        if (!m_chatScreen)
            m_chatScreen = blank(m_content, QStringLiteral("chatScreen")); // until the chat screen lands
        m_content->addWidget(m_chatScreen);
    } else if (m_hooks.showSession) {
        m_hooks.showSession(m_chatScreen, *session);
    }
    m_content->setCurrentWidget(m_chatScreen);
}

void MainWindow::updateRightPanel()
{
    const AppViewModel::RightPanelMode mode = m_app.rightPanelMode();
    // A panel is built when its mode is shown and discarded, with its state, when it is left.
    if (!m_panelPage || m_panelMode != mode) {
        QWidget *page = nullptr;
        switch (mode) {
        case AppViewModel::RightPanelMode::Process:
            page = built(m_hooks.processMonitor, m_panels, QStringLiteral("processMonitor"));
            break;
        case AppViewModel::RightPanelMode::Workspace:
            page = built(m_hooks.workspacePanel, m_panels, QStringLiteral("workspacePanel"));
            break;
        case AppViewModel::RightPanelMode::Memory:
            page = built(m_hooks.memoryPanel, m_panels, QStringLiteral("memoryPanel"));
            break;
        }
        m_panels->addWidget(page);
        m_panels->setCurrentWidget(page);
        if (QWidget *old = m_panelPage) {
            m_panels->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
        m_panelPage = page;
        m_panelMode = mode;
    }
    if (QAbstractButton *segment = m_segments->button(int(mode))) {
        segment->setChecked(true);
    } else if (QAbstractButton *checked = m_segments->checkedButton()) {
        // A mode without a segment (memory) leaves none selected.
        m_segments->setExclusive(false);
        checked->setChecked(false);
        m_segments->setExclusive(true);
    }
}

QHash<TutorialTarget, QRect> MainWindow::visibleTargets() const
{
    QHash<TutorialTarget, QRect> result;
    auto *self = const_cast<MainWindow *>(this);
    const auto registered = m_targets.targets();
    for (auto it = registered.cbegin(); it != registered.cend(); ++it) {
        auto *widget = qobject_cast<QWidget *>(it.value());
        if (!widget)
            continue;
        // The view and the widgets around it are watched: showing, hiding, moving or resizing
        // any of them (a layout change, a dragged splitter, the warning bar) moves the target.
        for (QWidget *around = widget; around && around != m_central; around = around->parentWidget())
            around->installEventFilter(self);
        // A deleted view must take the overlay with it even when the registry hears of it late.
        connect(widget, &QObject::destroyed, self, &MainWindow::queueTutorialUpdate, Qt::UniqueConnection);
        if (!widget->isVisible() || !m_central->isAncestorOf(widget))
            continue;
        // Only the part the columns leave on screen: a folded column leaves nothing to point at.
        QRect shown(widget->mapTo(m_central, QPoint(0, 0)), widget->size());
        for (QWidget *around = widget->parentWidget(); around != m_central; around = around->parentWidget())
            shown &= QRect(around->mapTo(m_central, QPoint(0, 0)), around->size());
        if (!shown.isEmpty())
            result.insert(it.key(), shown);
    }
    return result;
}

void MainWindow::updateTutorial()
{
    if (m_updatingTutorial)
        return;
    m_updatingTutorial = true;
    const QHash<TutorialTarget, QRect> targets = visibleTargets();
    const bool show = m_app.showTutorial() && !targets.isEmpty() && m_hooks.coachMarks;
    auto *layer = m_central->findChild<QWidget *>(QStringLiteral("tutorialLayer"));
    // Live coach marks follow a new step or moved targets in place, so they can animate it.
    if (show && m_tutorialOverlay && m_hooks.updateCoachMarks
        && m_hooks.updateCoachMarks(m_tutorialOverlay, m_app.tutorialStep(), targets)) {
        m_updatingTutorial = false;
        return;
    }
    QPointer<QWidget> previous = m_tutorialOverlay;
    m_tutorialOverlay.clear();
    if (previous) {
        if (show) {
            previous->deleteLater();
        } else {
            // Out with a short ease-out fade, no longer answering clicks or keys.
            previous->setEnabled(false);
            auto *effect = new QGraphicsOpacityEffect(previous);
            previous->setGraphicsEffect(effect);
            auto *fade = new QPropertyAnimation(effect, "opacity", previous);
            fade->setDuration(250);
            fade->setEasingCurve(QEasingCurve::OutCubic);
            fade->setStartValue(1.0);
            fade->setEndValue(0.0);
            connect(fade, &QPropertyAnimation::finished, previous, &QObject::deleteLater);
            fade->start();
        }
    }
    if (show) {
        QPointer<MainWindow> self = this;
        m_tutorialOverlay = m_hooks.coachMarks(
            layer, m_app.tutorialStep(), targets,
            [self] {
                if (self)
                    self->advanceTutorial();
            },
            [self] {
                if (self)
                    self->finishTutorial();
            });
        if (m_tutorialOverlay) {
            m_tutorialOverlay->setObjectName(QStringLiteral("tutorialOverlay"));
            m_tutorialOverlay->setGeometry(layer->rect());
            m_tutorialOverlay->show();
        }
    }
    layer->setAttribute(Qt::WA_TransparentForMouseEvents, !m_tutorialOverlay);
    layer->raise();
    m_updatingTutorial = false;
}

void MainWindow::advanceTutorial()
{
    if (m_app.tutorialStep() < kLastTutorialStep)
        m_app.setTutorialStep(m_app.tutorialStep() + 1);
    else
        finishTutorial();
}

void MainWindow::finishTutorial()
{
    m_app.setShowTutorial(false);
    if (m_app.tutorialStep() != 0)
        m_app.setTutorialStep(0);
    m_app.markTutorialCompleted();
}

void MainWindow::showTutorialIfNeeded()
{
    const auto isTrue = [this](const char *key) { return m_app.storedFlag(QString::fromLatin1(key)); };
    if (isTrue("onboarding.completed") && !isTrue("tutorial.completed"))
        m_app.setShowTutorial(true);
}

void MainWindow::openSettings()
{
    if (!m_settingsWindow) {
        QWidget *content = m_hooks.settingsContent ? m_hooks.settingsContent(nullptr) : nullptr;
        m_settingsWindow = new SettingsWindow(content);
        m_settingsWindow->setWindowIcon(windowIcon());
        placeSettingsWindow();
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

void MainWindow::placeSettingsWindow()
{
    // Centred on this window and wholly on its screen; the window manager is not trusted to
    // do either. The frame is guessed from this window's own decoration.
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const QMargins frame = isVisible() ? QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                               outer.right() - inner.right(), outer.bottom() - inner.bottom())
                                       : QMargins();
    const QRect target = SettingsWindow::placement(
        m_settingsWindow->size().grownBy(frame), isVisible() ? outer : available, available);
    m_settingsWindow->resize(target.size().shrunkBy(frame).expandedTo(m_settingsWindow->minimumSize()));
    m_settingsWindow->move(target.topLeft());
}

void MainWindow::activateFromLaunch(const QString &activationToken)
{
    // The platform plugin takes the launch's token from the environment while it activates
    // the window; it must not linger there for the tools this process starts later.
    const bool hasToken = !activationToken.isEmpty();
    if (hasToken) {
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
        qputenv("DESKTOP_STARTUP_ID", activationToken.toUtf8());
    }
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
    if (QWindow *handle = windowHandle())
        handle->requestActivate();
    // A sheet open over the window stays over it and keeps the focus: the window alone in front
    // would take no input while the sheet waits behind it.
    QWidget *sheet = QApplication::activeModalWidget();
    if (!sheet)
        sheet = m_firstLaunch->openSheet();
    if (sheet && sheet != this) {
        sheet->raise();
        sheet->activateWindow();
    }
    if (hasToken) {
        qunsetenv("XDG_ACTIVATION_TOKEN");
        qunsetenv("DESKTOP_STARTUP_ID");
    }
}

void MainWindow::syncFirstLaunchGuard()
{
    const bool guarded = m_firstLaunch->openSheet() != nullptr;
    m_central->setEnabled(!guarded);
    m_settingsAction->setEnabled(!guarded);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_columnsSized) {
        // The side columns start at their ideal widths; the chat takes the rest.
        m_columnsSized = true;
        const int total = qMax(m_splitter->width(), kMinimumWidth);
        m_splitter->setSizes({kSidebarIdeal, total - kSidebarIdeal - kPanelIdeal, kPanelIdeal});
    }
    if (!event->spontaneous()) {
        Q_EMIT shown();
        updateTutorial();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_settingsWindow)
        m_settingsWindow->close();
    QMainWindow::closeEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The coach marks point at rectangles that have just moved.
    if (m_tutorialOverlay)
        queueTutorialUpdate();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        if (m_app.showTutorial())
            queueTutorialUpdate();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::queueTutorialUpdate()
{
    if (m_tutorialUpdateQueued)
        return;
    m_tutorialUpdateQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_tutorialUpdateQueued = false;
            updateTutorial();
        },
        Qt::QueuedConnection);
}

void MainWindow::showStorageDamage(const QString &path, const QString &error)
{
    showWarning(tr("データベースファイルが破損しているため、このファイルへの書き込みを停止しました。"
                   "これ以降の変更は保存されません。\nファイル: %1\nエラー: %2")
                    .arg(path, error));
}

void MainWindow::showStorageWarning(const QString &path, const QString &error)
{
    showWarning(tr("データベースを開けなかったため、一時的なメモリ上のデータベースで動作しています。"
                   "終了するとデータは失われます。\nファイル: %1\nエラー: %2")
                    .arg(path, error));
}

void MainWindow::showWarning(const QString &text)
{
    m_warningText->setText(text);
    m_warning->show();
}
