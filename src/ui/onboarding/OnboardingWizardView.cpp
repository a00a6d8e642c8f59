/*
 * Assembles the onboarding dialog around one view model that it owns. It has a header of progress
 * dots, a scroll area stacking every framed step's page with only one visible, a host for the
 * embedded agent-creation wizard, a divider, and a footer with back and forward buttons. The view
 * model drives the layout: currentStepChanged runs showStep, which picks the visible page,
 * switches between the framed layout and the wizard host, and refreshes the footer from
 * OnboardingScreenRules. agentWizardVMChanged swaps the embedded wizard. Buttons and keys both go
 * through pressBack and pressForward, and on the done step forward ends in startChat.
 */
#include "ui/onboarding/OnboardingWizardView.h"

#include "app/AppServices.h"
#include "app/AppViewModel.h"
#include "app/ColloquinApplication.h"
#include "common/Clock.h"
#include "common/RandomSource.h"
#include "connectors/SystemConnectorProbe.h"
#include "model/AgentNamePool.h"
#include "platform/SystemLanguage.h"
#include "runner/IntroductionService.h"
#include "storage/DatabaseManager.h"
#include "ui/agents/AgentEditorViewModel.h"
#include "ui/agents/wizard/AgentWizardLook.h"
#include "ui/common/StepTransition.h"
#include "ui/common/SubtreeKeyFilter.h"
#include "ui/common/ViewParts.h"
#include "ui/onboarding/EmbeddedAgentWizard.h"
#include "ui/onboarding/OnboardingAgentReviewPage.h"
#include "ui/onboarding/OnboardingChoicePage.h"
#include "ui/onboarding/OnboardingDonePage.h"
#include "ui/onboarding/OnboardingProgressDots.h"
#include "ui/onboarding/OnboardingProgressPage.h"
#include "ui/onboarding/OnboardingQuickStartReviewPage.h"
#include "ui/onboarding/OnboardingScreenRules.h"
#include "ui/onboarding/OnboardingSessionPage.h"
#include "ui/onboarding/OnboardingWelcomePage.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Process-wide: it applies to every instance and is read each time showStep runs.
bool s_transitions = true;

} // namespace

OnboardingWizardView::OnboardingWizardView(std::unique_ptr<OnboardingWizardViewModel> vm,
    AppViewModel &appViewModel, Completion onComplete, QWidget *parent)
    : GuardedDialog(parent)
    , m_vm(std::move(vm))
    , m_app(appViewModel)
    , m_onComplete(std::move(onComplete))
{
    setObjectName(QStringLiteral("onboardingWizard"));
    setWindowTitle(QStringLiteral("Colloquin"));
    setFixedSize(kWidth, kHeight);
    setDismissable(false);

    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    m_body = new QWidget(this);
    frame->addWidget(m_body);
    auto *stack = new QVBoxLayout(m_body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_header = new QWidget(m_body);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 20, 0, 8);
    m_dots = new OnboardingProgressDots(OnboardingScreenRules::kDotCount, m_header);
    header->addWidget(m_dots, 0, Qt::AlignCenter);
    stack->addWidget(m_header);

    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(QStringLiteral("onboardingScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *pages = new QWidget(m_scroll);
    pages->setAutoFillBackground(false);
    auto *pageStack = new QVBoxLayout(pages);
    pageStack->setContentsMargins(0, 0, 0, 0);
    pageStack->setSpacing(0);
    // agentCreation gets no entry in m_pages, so page() and m_pages.value() return null for it.
    auto *welcome = new OnboardingWelcomePage(*m_vm, pages);
    auto *choice = new OnboardingChoicePage(pages);
    m_pages.insert(Step::welcome, welcome);
    m_pages.insert(Step::choice, choice);
    m_pages.insert(Step::agentReview, new OnboardingAgentReviewPage(*m_vm, pages));
    m_pages.insert(Step::session, new OnboardingSessionPage(*m_vm, pages));
    m_pages.insert(Step::quickStartReview, new OnboardingQuickStartReviewPage(*m_vm, pages));
    m_pages.insert(Step::quickStartProgress, new OnboardingProgressPage(*m_vm, pages));
    m_pages.insert(Step::done, new OnboardingDonePage(*m_vm, pages));
    // Pages are added in allSteps() order. The null lookup for agentCreation skips that step.
    for (Step step : OnboardingWizardViewModel::allSteps()) {
        if (QWidget *page = m_pages.value(step)) {
            page->hide();
            pageStack->addWidget(page);
        }
    }
    // The trailing stretch keeps a short page at the top of the scroll area instead of spreading
    // it out.
    pageStack->addStretch(1);
    m_scroll->setWidget(pages);
    stack->addWidget(m_scroll, 1);

    // The host takes the same stretch as the scroll area, so when the framed parts are hidden the
    // embedded wizard fills the body.
    m_wizardHost = new QWidget(m_body);
    m_wizardHost->setObjectName(QStringLiteral("agentCreationHost"));
    auto *host = new QVBoxLayout(m_wizardHost);
    host->setContentsMargins(0, 0, 0, 0);
    m_wizardHost->hide();
    stack->addWidget(m_wizardHost, 1);

    m_divider = ViewParts::divider(m_body);
    stack->addWidget(m_divider);
    m_footer = new QWidget(m_body);
    m_footer->setObjectName(QStringLiteral("footer"));
    auto *footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(24, 16, 24, 16);
    m_back = new QPushButton(tr("戻る"), m_footer);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_forward = new QPushButton(m_footer);
    m_forward->setObjectName(QStringLiteral("forwardButton"));
    // Return is the sheet's own business (see handleKey): no button is a default button.
    // A hidden button keeps its room, so the footer (and the page above it) keeps one height on
    // the steps without buttons.
    for (QPushButton *button : {m_back, m_forward}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
    }
    footer->addWidget(m_back);
    footer->addStretch(1);
    footer->addWidget(m_forward);
    stack->addWidget(m_footer);

    connect(m_back, &QPushButton::clicked, this, &OnboardingWizardView::pressBack);
    connect(m_forward, &QPushButton::clicked, this, &OnboardingWizardView::pressForward);
    connect(choice, &OnboardingChoicePage::manualChosen, this, &OnboardingWizardView::chooseManual);
    connect(choice, &OnboardingChoicePage::quickStartChosen, this, &OnboardingWizardView::chooseQuickStart);
    connect(m_vm.get(), &OnboardingWizardViewModel::currentStepChanged, this, &OnboardingWizardView::showStep);
    connect(m_vm.get(), &OnboardingWizardViewModel::agentWizardVMChanged, this,
        &OnboardingWizardView::showAgentWizard);
    // canProceed depends on the user name and on the quick-start candidates, so the forward button
    // is re-evaluated when either changes.
    connect(m_vm.get(), &OnboardingWizardViewModel::userNameChanged, this, &OnboardingWizardView::refreshFooter);
    connect(m_vm.get(), &OnboardingWizardViewModel::quickStartCandidatesChanged, this,
        &OnboardingWizardView::refreshFooter);
    // Back from a sign-in in a terminal: the tools' sign-in states are read again.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            m_vm->refreshAuthStatuses();
    });
    // The filter consumes a key only when handleKey returns true.
    new SubtreeKeyFilter(this, [this](QObject *, QKeyEvent *event) { return handleKey(event); });

    // The wizard (if any) is built before the first step is shown, so an agentCreation step at
    // start already has something in its host.
    showAgentWizard();
    showStep();
}

OnboardingWizardView::~OnboardingWizardView()
{
    // The screens read the wizard state until they go: they go first.
    delete m_body;
}

void OnboardingWizardView::setTransitionsEnabled(bool enabled)
{
    s_transitions = enabled;
}

QWidget *OnboardingWizardView::currentPage() const
{
    // At agentCreation this is the embedded wizard, which is null if none has been built.
    if (m_vm->currentStep() == Step::agentCreation)
        return m_wizard;
    return m_pages.value(m_vm->currentStep());
}

void OnboardingWizardView::showStep()
{
    const Step step = m_vm->currentStep();
    // The page shown last time, taken from m_shownStep rather than from the view model, which
    // already holds the new step.
    QWidget *previous = m_shownStep ? m_pages.value(*m_shownStep) : nullptr;
    QWidget *current = m_pages.value(step);
    const bool framed = OnboardingScreenRules::showsFrame(step);
    // The old screen leaves over the new one, which is in place and usable at once.
    if (s_transitions && isVisible() && framed && previous && previous != current && previous->isVisible())
        StepTransition::leave(previous, m_scroll->viewport(), kStepChangeMs);
    // For agentCreation, current is null, so every page is hidden.
    for (QWidget *page : std::as_const(m_pages))
        page->setVisible(page == current);
    m_header->setVisible(framed);
    m_scroll->setVisible(framed);
    m_divider->setVisible(framed);
    m_footer->setVisible(framed);
    // The wizard host is the exact opposite of the framed parts, so only one of the two layouts is
    // ever visible.
    m_wizardHost->setVisible(!framed);
    m_dots->setProgressIndex(OnboardingScreenRules::progressIndex(step));
    // Each step starts scrolled to the top, even when it reuses a page seen before.
    m_scroll->verticalScrollBar()->setValue(0);
    m_shownStep = step;
    refreshFooter();
}

void OnboardingWizardView::refreshFooter()
{
    const OnboardingScreenRules::Footer footer
        = OnboardingScreenRules::footer(m_vm->currentStep(), m_vm->canProceed());
    m_back->setVisible(footer.showsBack);
    m_forward->setVisible(!footer.forwardLabel.isEmpty());
    m_forward->setText(footer.forwardLabel);
    m_forward->setEnabled(footer.forwardEnabled);
    const bool prominent = footer.forwardStyle == OnboardingScreenRules::Footer::Style::prominent;
    // The style is reapplied only when it actually changes.
    if (m_forward->property("prominent").toBool() != prominent)
        AgentWizardLook::setProminent(m_forward, prominent);
}

void OnboardingWizardView::showAgentWizard()
{
    const std::shared_ptr<AgentCreationWizardViewModel> wizard = m_vm->agentWizardVMHandle();
    // The same underlying wizard view model is already embedded, so nothing is rebuilt.
    if (m_wizard && m_wizard->wizard() == wizard.get())
        return;
    if (m_wizard) {
        // It may be the wizard's own callback that got here: the host goes once it has returned.
        m_wizard->hide();
        // deleteLater rather than delete, because this can run inside the wizard's own callback.
        // The QPointer is cleared at once so nothing here uses it again.
        m_wizard->deleteLater();
        m_wizard.clear();
    }
    // A null wizard view model leaves the host empty.
    if (!wizard)
        return;
    // The callbacks may outlive this view, so they check the QPointer and do nothing once the view
    // is gone.
    QPointer<OnboardingWizardView> self(this);
    m_wizard = new EmbeddedAgentWizard(
        wizard, m_vm->services().fetchModels,
        [self](const Agent &agent) {
            if (self)
                self->m_vm->addCreatedAgent(agent);
        },
        [self] {
            if (self)
                self->m_vm->goBack();
        },
        m_wizardHost);
    // The host layout is the QVBoxLayout set on m_wizardHost in the constructor.
    m_wizardHost->layout()->addWidget(m_wizard);
}

void OnboardingWizardView::pressBack()
{
    // Escape reaches this path too. A hidden back button means back is not allowed on this step.
    if (!m_back->isVisible())
        return;
    m_vm->goBack();
}

void OnboardingWizardView::pressForward()
{
    // Return and Enter come here without looking at the button, so a hidden or disabled forward
    // button blocks them as well.
    if (!m_forward->isVisible() || !m_forward->isEnabled())
        return;
    // Only the done step finishes here. Every other step asks the view model to advance.
    if (m_vm->currentStep() == Step::done)
        startChat();
    else
        m_vm->goNext();
}

void OnboardingWizardView::chooseManual()
{
    // Detection is started before the agent wizard is built, because startAgentCreation gives the
    // wizard the current results and the detection runner.
    m_vm->startDetection();
    m_vm->startAgentCreation();
}

void OnboardingWizardView::chooseQuickStart()
{
    // The quick-start state is set up first, then the review step is shown.
    m_vm->startQuickStart();
    m_vm->setCurrentStep(Step::quickStartReview);
}

void OnboardingWizardView::startChat()
{
    // A second press does nothing, so onboarding is completed and reported once at most.
    if (m_completed)
        return;
    m_completed = true;
    m_vm->completeOnboarding();
    m_app.reloadAgents();
    m_app.reloadSessions();
    // The new session is selected after the sessions are reloaded. If no session was stored,
    // nothing is selected.
    if (const std::optional<QString> &id = m_vm->createdSessionId())
        m_app.setSelectedSessionId(*id);
    if (m_onComplete)
        m_onComplete();
}

bool OnboardingWizardView::handleKey(QKeyEvent *event)
{
    // The embedded wizard has its own keys.
    if (m_vm->currentStep() == Step::agentCreation)
        return false;
    // An open list or popover takes its own keys.
    if (QApplication::activePopupWidget())
        return false;
    // Any modifier other than the keypad one lets the key pass. For example, Shift+Return goes
    // through, while the keypad Enter, which carries KeypadModifier, is still handled here.
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape is consumed even when no back button is shown, so it goes no further.
        if (m_back->isVisible())
            pressBack();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The key is always consumed. Whether anything happens is decided inside pressForward.
        pressForward();
        return true;
    default:
        return false;
    }
}

OnboardingWizardView *OnboardingWizardView::create(ColloquinApplication &app, Completion onComplete, QWidget *parent)
{
    AppServices &services = app.services();
    OnboardingWizardViewModel::Services wizard;
    wizard.storage = &app.storage();
    // A new probe over the application's network services for each sheet.
    wizard.probe = std::make_shared<SystemConnectorProbe>(services.network());
    // Owned by the services, which outlive every sheet.
    wizard.introductions
        = std::shared_ptr<IntroductionGenerator>(&services.introductions(), [](IntroductionGenerator *) {});
    wizard.fetchModels = AgentEditorViewModel::sheetFetcher(services.apiDependencies());
    wizard.random = std::make_shared<SystemRandomSource>();
    wizard.clock = std::make_shared<SystemClock>();
    wizard.analytics = &services.analytics();
    wizard.onDeviceModel = &services.onDeviceModel();
    wizard.sandbox = &services.sandbox();
    // Agent name suggestions follow the system language.
    wizard.namePoolLocale = AgentNamePool::localeFor(SystemLanguage::system());
    return new OnboardingWizardView(std::make_unique<OnboardingWizardViewModel>(std::move(wizard)),
        app.appViewModel(), std::move(onComplete), parent);
}
