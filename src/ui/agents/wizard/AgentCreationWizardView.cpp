/*
 * Lays out the creation wizard: a step indicator, a scroll area holding one body widget per step,
 * and a footer with left, skip and right buttons. The wizard model drives the view.
 * currentStepChanged runs showStep, every signal a step gate reads runs refreshFooter, and
 * saveErrorChanged runs showSaveError. The footer's labels and enabled states follow the current
 * step and canProceed. The right button advances, or on the last step stores the agent through
 * createAgent. A key filter over the whole subtree maps Escape and Return onto the left and right
 * buttons.
 */
#include "ui/agents/wizard/AgentCreationWizardView.h"
#include "ui/common/ThemeColors.h"

#include "ui/agents/wizard/AgentCreationWizardViewModel.h"
#include "ui/agents/wizard/AgentWizardAdvancedStep.h"
#include "ui/agents/wizard/AgentWizardAvatarStep.h"
#include "ui/agents/wizard/AgentWizardConnectorStep.h"
#include "ui/agents/wizard/AgentWizardFinishSteps.h"
#include "ui/agents/wizard/AgentWizardLook.h"
#include "ui/agents/wizard/AgentWizardNameStep.h"
#include "ui/agents/wizard/AgentWizardPersonaStep.h"
#include "ui/common/Icons.h"
#include "ui/common/StepTransition.h"
#include "ui/common/SubtreeKeyFilter.h"
#include "ui/common/ViewParts.h"
#include "ui/sessions/WizardStepIndicator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

using Step = AgentCreationWizardViewModel::Step;

// The widest a step body grows; a wider scroll area leaves equal space on both sides.
constexpr int kBodyWidth = 560;
// Length in milliseconds of the old step's exit animation.
constexpr int kStepChangeMs = 250;

bool isReturn(const QKeyEvent *event)
{
    // Both the main Return key and the keypad Enter key count.
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

QStringList AgentCreationWizardView::stepLabels()
{
    // One label per step, in the order of the Step values, since the indicator is moved by the
    // step's integer value.
    return {tr("名前"), tr("アバター"), tr("ペルソナ"), tr("コネクタ"), tr("詳細"), tr("生成"), tr("完了")};
}

AgentCreationWizardView::AgentCreationWizardView(AgentCreationWizardViewModel &wizard,
    AgentCreationWizardViewState::ModelFetcher fetchModels, CompletionHandler onComplete,
    CancelHandler onCancel, QWidget *parent)
    : QWidget(parent)
    , m_wizard(wizard)
    , m_state(new AgentCreationWizardViewState(wizard, std::move(fetchModels), this))
    , m_onComplete(std::move(onComplete))
    , m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("agentCreationWizard"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_indicator = new WizardStepIndicator(stepLabels(), this);
    stack->addSpacing(16);
    stack->addWidget(m_indicator);
    stack->addSpacing(8);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("stepScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget(m_scroll);
    page->setObjectName(QStringLiteral("stepPage"));
    // A step shorter than the area sits centred between two stretches; a longer one scrolls.
    auto *vertical = new QVBoxLayout(page);
    vertical->setContentsMargins(32, 12, 32, 12);
    vertical->addStretch(1);
    auto *centred = new QHBoxLayout;
    centred->addStretch(0);
    auto *bodies = new QWidget(page);
    bodies->setObjectName(QStringLiteral("stepBodies"));
    bodies->setMaximumWidth(kBodyWidth);
    auto *bodyStack = new QVBoxLayout(bodies);
    bodyStack->setContentsMargins(0, 0, 0, 0);
    m_name = new AgentWizardNameStep(m_wizard, bodies);
    m_avatar = new AgentWizardAvatarStep(m_wizard, bodies);
    m_persona = new AgentWizardPersonaStep(m_wizard, *m_state, bodies);
    m_connector = new AgentWizardConnectorStep(m_wizard, bodies);
    m_advanced = new AgentWizardAdvancedStep(m_wizard, *m_state, bodies);
    m_generating = new AgentWizardGeneratingStep(m_wizard, bodies);
    m_completion = new AgentWizardCompletionStep(m_wizard, bodies);
    // This order must match the Step values, because currentBody indexes the list with
    // int(currentStep()).
    m_bodies = {m_name, m_avatar, m_persona, m_connector, m_advanced, m_generating, m_completion};
    for (QWidget *body : m_bodies)
        bodyStack->addWidget(body);
    centred->addWidget(bodies, 1);
    centred->addStretch(0);
    vertical->addLayout(centred);
    vertical->addStretch(1);
    m_scroll->setWidget(page);
    stack->addWidget(m_scroll, 1);

    stack->addWidget(ViewParts::divider(this));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(24, 14, 24, 14);
    footer->setSpacing(12);
    m_left = new QPushButton(this);
    m_left->setObjectName(QStringLiteral("leftButton"));
    m_skip = new QPushButton(tr("スキップ"), this);
    m_skip->setObjectName(QStringLiteral("skipButton"));
    m_right = new QPushButton(this);
    m_right->setObjectName(QStringLiteral("rightButton"));
    // Return is the view's own business (see handleKey): no button is a default button.
    for (QPushButton *button : {m_left, m_skip, m_right}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    footer->addWidget(m_left, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    footer->addWidget(m_skip, 0, Qt::AlignVCenter);
    footer->addWidget(m_right, 0, Qt::AlignVCenter);
    stack->addLayout(footer);

    connect(m_left, &QPushButton::clicked, this, &AgentCreationWizardView::pressLeft);
    // The skip button is shown on the advanced step only, and it calls retryGeneration directly.
    connect(m_skip, &QPushButton::clicked, &m_wizard, &AgentCreationWizardViewModel::retryGeneration);
    connect(m_right, &QPushButton::clicked, this, &AgentCreationWizardView::pressForward);
    connect(&m_wizard, &AgentCreationWizardViewModel::currentStepChanged, this,
        &AgentCreationWizardView::showStep);
    connect(&m_wizard, &AgentCreationWizardViewModel::saveErrorChanged, this,
        &AgentCreationWizardView::showSaveError);
    // Whatever a gate reads: the footer follows it.
    for (auto signal :
        {&AgentCreationWizardViewModel::nameChanged, &AgentCreationWizardViewModel::existingAgentNamesChanged,
            &AgentCreationWizardViewModel::traitsChanged, &AgentCreationWizardViewModel::presetIdChanged,
            &AgentCreationWizardViewModel::isCustomPersonaChanged,
            &AgentCreationWizardViewModel::personaChanged, &AgentCreationWizardViewModel::personaNameChanged,
            &AgentCreationWizardViewModel::connectorChanged,
            &AgentCreationWizardViewModel::detectedConnectorsChanged,
            &AgentCreationWizardViewModel::connectorAuthStatusesChanged,
            &AgentCreationWizardViewModel::generatedIntroChanged,
            &AgentCreationWizardViewModel::generationErrorChanged,
            &AgentCreationWizardViewModel::isGeneratingChanged})
        connect(&m_wizard, signal, this, &AgentCreationWizardView::refreshFooter);

    // Keys work whichever child has the focus; a composition keeps its own.
    new SubtreeKeyFilter(
        this, [this](QObject *receiver, QKeyEvent *event) { return handleKey(receiver, event); });

    // The starting step is shown here. The transition runs only once the view is visible, so
    // nothing animates now. showStep also refreshes the footer, and restyle then applies the look.
    showStep();
    restyle();
}

AgentCreationWizardView::~AgentCreationWizardView() = default;

QWidget *AgentCreationWizardView::currentBody() const
{
    // A step value outside the list falls back to the name body.
    return m_bodies.value(int(m_wizard.currentStep()), m_name);
}

void AgentCreationWizardView::showStep()
{
    QWidget *current = currentBody();
    QWidget *previous = nullptr;
    // The last body other than the current one that is not hidden is taken as the one leaving.
    for (QWidget *body : m_bodies) {
        if (body != current && !body->isHidden())
            previous = body;
    }
    // The old screen leaves towards the leading edge, fading, over the new one, which is there
    // and usable at once.
    if (previous && isVisible())
        StepTransition::leave(previous, m_scroll->viewport(), kStepChangeMs);
    for (QWidget *body : m_bodies)
        body->setVisible(body == current);
    m_indicator->setCurrent(int(m_wizard.currentStep()));
    // Each step starts scrolled to the top.
    m_scroll->verticalScrollBar()->setValue(0);
    // Detection starts each time the connector step is shown, whether the user moved forward or
    // back to it.
    if (m_wizard.currentStep() == Step::connector)
        m_wizard.startConnectorDetection();
    refreshFooter();
}

void AgentCreationWizardView::refreshFooter()
{
    const Step step = m_wizard.currentStep();
    QString left;
    QString right;
    // canProceed enables the right button on every step except completion, which has its own rule
    // below.
    bool rightEnabled = m_wizard.canProceed();
    bool prominent = false;
    switch (step) {
    case Step::name:
        left = tr("キャンセル");
        right = tr("次へ：アバター選択");
        break;
    case Step::avatar:
        left = tr("戻る");
        right = tr("次へ：ペルソナ選択");
        break;
    case Step::personality:
        left = tr("戻る");
        right = tr("次へ：コネクタ選択");
        break;
    case Step::connector:
        left = tr("戻る");
        right = tr("次へ：詳細設定");
        break;
    case Step::advanced:
        left = tr("戻る");
        right = tr("次へ");
        prominent = true;
        break;
    // While generating, the footer has no buttons. A back button appears only once generation has
    // failed and stopped.
    case Step::generating:
        if (m_wizard.generationError() && !m_wizard.isGenerating())
            left = tr("戻る");
        break;
    case Step::completion:
        right = tr("完了");
        prominent = true;
        // Done stays disabled while a save runs and after the agent is stored. Together with the
        // guard in createAgent, this means one wizard stores at most one agent.
        rightEnabled = !m_creating && !m_wizard.hasCreatedAgent();
        break;
    }
    m_left->setVisible(!left.isEmpty());
    m_left->setText(left);
    // The name step's left button is the cancel button, so it gets no back chevron.
    m_left->setIcon(
        step == Step::name || left.isEmpty() ? QIcon() : Icons::icon(QStringLiteral("chevron.left")));
    m_skip->setVisible(step == Step::advanced);
    m_right->setVisible(!right.isEmpty());
    m_right->setText(right);
    m_right->setEnabled(rightEnabled);
    // The look is reapplied only when the wanted prominence differs from the button's "prominent"
    // property.
    if (m_right->property("prominent").toBool() != prominent)
        AgentWizardLook::setProminent(m_right, prominent);
}

void AgentCreationWizardView::pressLeft()
{
    // On the name step the left button cancels the whole wizard; on other steps it goes back one
    // step.
    if (m_wizard.currentStep() == Step::name) {
        if (m_onCancel)
            m_onCancel();
        return;
    }
    m_wizard.goBack();
}

void AgentCreationWizardView::pressForward()
{
    // Does nothing while the right button is hidden or disabled, whatever triggered the call.
    if (!m_right->isVisible() || !m_right->isEnabled())
        return;
    if (m_wizard.currentStep() == Step::completion)
        createAgent();
    else if (m_wizard.canProceed())
        m_wizard.goNext();
}

void AgentCreationWizardView::createAgent()
{
    if (m_creating || m_wizard.hasCreatedAgent())
        return;
    // m_creating is set and the footer refreshed before the save, so Done is disabled while the
    // save runs.
    m_creating = true;
    refreshFooter();
    // The completion handler can end in this view being destroyed. The guarded pointer tells
    // whether members may still be touched after it returns.
    QPointer<AgentCreationWizardView> self(this);
    const std::optional<Agent> agent = m_wizard.createAgent();
    if (agent && m_onComplete)
        m_onComplete(*agent);
    if (!self)
        return;
    m_creating = false;
    refreshFooter();
}

void AgentCreationWizardView::showSaveError()
{
    const std::optional<QString> &error = m_wizard.saveError();
    // A cleared error closes any alert that is open.
    if (!error) {
        if (m_alert)
            m_alert->close();
        return;
    }
    // A new error while the alert is open replaces the alert's text instead of opening a second
    // alert.
    if (m_alert) {
        m_alert->setInformativeText(*error);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, tr("エージェントの保存に失敗しました"), *error,
        QMessageBox::NoButton, window());
    box->setObjectName(QStringLiteral("saveErrorAlert"));
    // The box deletes itself when closed and is window-modal over the sheet. open() returns at
    // once instead of blocking.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setText(tr("エージェントの保存に失敗しました"));
    box->setInformativeText(*error);
    QPushButton *ok = box->addButton(tr("OK"), QMessageBox::AcceptRole);
    box->setDefaultButton(ok);
    // OK is both the default button and the Escape button, so Return and Escape close the alert
    // the same way.
    box->setEscapeButton(ok);
    // However the alert closes, the error is cleared.
    connect(box, &QMessageBox::finished, &m_wizard, [this] { m_wizard.setSaveError(std::nullopt); });
    m_alert = box;
    box->open();
}

void AgentCreationWizardView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // From now on step and connector changes run the view's rules; the values the wizard was
    // opened with run nothing.
    m_state->startReacting();
}

bool AgentCreationWizardView::handleKey(QObject *receiver, QKeyEvent *event)
{
    // An open list (the model picker's) takes its own keys.
    if (QApplication::activePopupWidget())
        return false;
    // The keypad flag is masked off so that keypad Enter is read the same as Return.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // A plain Escape is always consumed. It presses the left button when that button is shown and
    // enabled, and otherwise does nothing.
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        if (m_left->isVisible() && m_left->isEnabled())
            m_left->click();
        return true;
    }
    // Only Return or Enter with no modifier, or with Shift alone, goes on. Ctrl+Return, for
    // example, is left to the widget that received it.
    if (!isReturn(event) || (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier))
        return false;
    QPlainTextEdit *persona = m_persona->personaEditor();
    // In the persona editor, Return keeps its usual editing behaviour, with or without Shift.
    if (receiver == persona || receiver == persona->viewport())
        return false;
    // Everywhere else, Return presses the right button when that button is usable, and the key is
    // consumed either way.
    if (m_right->isVisible() && m_right->isEnabled())
        m_right->click();
    return true;
}

void AgentCreationWizardView::changeEvent(QEvent *event)
{
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
    QWidget::changeEvent(event);
}

void AgentCreationWizardView::restyle()
{
    // The skip button keeps no style sheet of its own. The right button's prominent look is then
    // applied again, and the footer is refreshed with the new colours.
    m_skip->setStyleSheet(QString());
    AgentWizardLook::setProminent(m_right, m_right->property("prominent").toBool());
    refreshFooter();
}
