/*
 * Builds the session-creation dialog as one vertical stack: the step indicator, a scroll area
 * holding all four step bodies with only the current one visible, a hidden failure warning, a
 * divider and a two-button footer. The view model drives it. currentStepChanged runs showStep,
 * which switches the visible body and then calls refresh. Every other change emits changed, which
 * runs refresh alone; refresh relabels the footer and refreshes only the visible step. Clicks and
 * keys both go through pressLeft and pressRight, so Escape and Return follow the same rules as the
 * buttons. create passes the model's choices to the session list, then either shows the warning or
 * reports the new id and accepts.
 */
#include "ui/sessions/SessionCreationWizardView.h"
#include "ui/common/ThemeColors.h"

#include "storage/DatabaseManager.h"
#include "ui/common/Icons.h"
#include "ui/common/SubtreeKeyFilter.h"
#include "ui/common/ViewParts.h"
#include "ui/sessions/SessionCreationWizardViewModel.h"
#include "ui/sessions/SessionListViewModel.h"
#include "ui/sessions/WizardAgentStep.h"
#include "ui/sessions/WizardLook.h"
#include "ui/sessions/WizardNameStep.h"
#include "ui/sessions/WizardPurposeStep.h"
#include "ui/sessions/WizardStepIndicator.h"
#include "ui/sessions/WizardStyleStep.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Upper bound on the width of the step bodies. Inside the fixed 520-pixel dialog, the page's
// 24-pixel side margins already leave at most 472 pixels, so at that size the margins, not this
// cap, set the width.
constexpr int kBodyWidth = 480;

// The main Return key and the keypad Enter key count alike, so either one presses the right footer
// button.
bool isReturn(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

// The model is parented to the dialog and is destroyed with it. Storage and list are only
// referenced. The agents are moved in and handed to the agent and name steps.
SessionCreationWizardView::SessionCreationWizardView(DatabaseManager &storage,
    SessionListViewModel &list, QList<Agent> agents, CreatedAction onCreated, QWidget *parent)
    : QDialog(parent)
    , m_storage(storage)
    , m_list(list)
    , m_agentList(std::move(agents))
    , m_onCreated(std::move(onCreated))
{
    setObjectName(QStringLiteral("sessionCreationWizard"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(kSide, kSide);
    // The model must exist before the step bodies, which each take it by reference.
    m_model = new SessionCreationWizardViewModel(m_storage, this);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_indicator = new WizardStepIndicator(this);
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
    auto *centred = new QHBoxLayout(page);
    centred->setContentsMargins(24, 12, 24, 12);
    auto *bodies = new QWidget(page);
    bodies->setMaximumWidth(kBodyWidth);
    auto *bodyStack = new QVBoxLayout(bodies);
    bodyStack->setContentsMargins(0, 0, 0, 0);
    // All four bodies are built up front and share one layout. showStep hides all but the current
    // one, and a hidden widget takes no space in a box layout, so the page's height follows the
    // visible step alone.
    m_purpose = new WizardPurposeStep(*m_model, bodies);
    m_agents = new WizardAgentStep(*m_model, m_agentList, bodies);
    m_style = new WizardStyleStep(*m_model, bodies);
    m_name = new WizardNameStep(*m_model, m_agentList, bodies);
    for (QWidget *body : {static_cast<QWidget *>(m_purpose), static_cast<QWidget *>(m_agents),
             static_cast<QWidget *>(m_style), static_cast<QWidget *>(m_name)})
        bodyStack->addWidget(body);
    centred->addWidget(bodies, 1);
    // With a resizable widget and no horizontal scroll bar, the page follows the viewport's width.
    // Content wider than that is squeezed rather than scrolled sideways.
    m_scroll->setWidget(page);
    stack->addWidget(m_scroll, 1);

    m_warning = new QWidget(this);
    m_warning->setObjectName(QStringLiteral("failureWarning"));
    auto *warningRow = new QHBoxLayout(m_warning);
    warningRow->setContentsMargins(24, 6, 24, 6);
    warningRow->setSpacing(6);
    m_warningSymbol = WizardLook::symbol(
        QStringLiteral("exclamationmark.triangle.fill"), 14, ColorToken::Orange, m_warning);
    auto *warningTexts = new QVBoxLayout;
    warningTexts->setSpacing(2);
    m_warningTitle = WizardLook::label(
        tr("セッションを作成できませんでした"), 12, QFont::DemiBold, ColorToken::Text, m_warning);
    m_warningTitle->setObjectName(QStringLiteral("failureTitle"));
    m_warningDetail = WizardLook::label(QString(), 11, QFont::Normal, ColorToken::SecondaryText, m_warning);
    m_warningDetail->setObjectName(QStringLiteral("failureDetail"));
    // Long error texts wrap downward instead of widening the dialog, and the person can select and
    // copy them.
    m_warningDetail->setWordWrap(true);
    m_warningDetail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    warningTexts->addWidget(m_warningTitle);
    warningTexts->addWidget(m_warningDetail);
    warningRow->addWidget(m_warningSymbol, 0, Qt::AlignTop);
    warningRow->addLayout(warningTexts, 1);
    // The warning stays in the layout while hidden. Showing it takes its height from the scroll
    // area, which is the only stretching item.
    m_warning->setVisible(false);
    stack->addWidget(m_warning);

    stack->addWidget(ViewParts::divider(this));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(24, 14, 24, 14);
    m_left = new QPushButton(this);
    m_left->setObjectName(QStringLiteral("leftButton"));
    m_right = new QPushButton(this);
    m_right->setObjectName(QStringLiteral("rightButton"));
    // Return is the dialog's own business (see handleKey): no button is a default button.
    for (QPushButton *button : {m_left, m_right}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setIconSize(QSize(10, 10));
    }
    // The forward chevron follows its text.
    m_right->setLayoutDirection(Qt::RightToLeft);
    footer->addWidget(m_left, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    footer->addWidget(m_right, 0, Qt::AlignVCenter);
    stack->addLayout(footer);

    connect(m_left, &QPushButton::clicked, this, &SessionCreationWizardView::pressLeft);
    connect(m_right, &QPushButton::clicked, this, &SessionCreationWizardView::pressRight);
    // A step change rebuilds visibility and scroll position. Any other model change only needs
    // refresh.
    connect(m_model, &SessionCreationWizardViewModel::currentStepChanged, this,
        &SessionCreationWizardView::showStep);
    connect(m_model, &SessionCreationWizardViewModel::changed, this, &SessionCreationWizardView::refresh);

    // Keys work whichever child has the focus; a composition keeps its own.
    new SubtreeKeyFilter(
        this, [this](QObject *receiver, QKeyEvent *event) { return handleKey(receiver, event); });

    // showStep's refresh calls restyle only when the "prominent" state flips. On the first step it
    // stays false, so this explicit restyle is what first colours the warning symbol and labels.
    showStep();
    restyle();
}

SessionCreationWizardView::~SessionCreationWizardView() = default;

QWidget *SessionCreationWizardView::currentBody() const
{
    switch (m_model->currentStep()) {
    case SessionCreationWizardViewModel::Step::Purpose:
        return m_purpose;
    case SessionCreationWizardViewModel::Step::Agents:
        return m_agents;
    case SessionCreationWizardViewModel::Step::Style:
        return m_style;
    case SessionCreationWizardViewModel::Step::NameDescription:
        return m_name;
    }
    // Reached only if the step holds a value outside the four cases.
    return m_purpose;
}

void SessionCreationWizardView::showStep()
{
    const auto step = m_model->currentStep();
    // The indicator takes the step's integer value, so its positions follow the enum's order.
    m_indicator->setCurrent(int(step));
    // enter runs each time the agent step becomes current, before its body is made visible.
    if (step == SessionCreationWizardViewModel::Step::Agents)
        m_agents->enter();
    QWidget *current = currentBody();
    for (QWidget *body : {static_cast<QWidget *>(m_purpose), static_cast<QWidget *>(m_agents),
             static_cast<QWidget *>(m_style), static_cast<QWidget *>(m_name)})
        body->setVisible(body == current);
    // Each step starts scrolled to the top, even if the previous one was scrolled down.
    m_scroll->verticalScrollBar()->setValue(0);
    refresh();
}

void SessionCreationWizardView::refresh()
{
    const auto step = m_model->currentStep();
    const bool first = step == SessionCreationWizardViewModel::Step::Purpose;
    const bool last = step == SessionCreationWizardViewModel::Step::NameDescription;
    // The left button cancels on the first step and goes back on the others, matching pressLeft.
    m_left->setText(first ? tr("キャンセル") : tr("戻る"));
    m_left->setIcon(first ? QIcon() : Icons::icon(QStringLiteral("chevron.left")));
    m_right->setText(last ? tr("作成") : tr("次へ"));
    m_right->setIcon(last ? QIcon() : Icons::icon(QStringLiteral("chevron.right")));
    // The create button is never disabled.
    m_right->setEnabled(last || m_model->canProceed());
    // The property is written and the style sheet rebuilt only when prominence flips, which
    // happens on entering or leaving the last step. Moves between the middle steps do not restyle.
    if (m_right->property("prominent").toBool() != last) {
        m_right->setProperty("prominent", last);
        restyle();
    }

    // Only the visible step is refreshed. A hidden step is refreshed when showStep makes it
    // current.
    switch (step) {
    case SessionCreationWizardViewModel::Step::Purpose:
        m_purpose->refresh();
        break;
    case SessionCreationWizardViewModel::Step::Agents:
        m_agents->refresh();
        break;
    case SessionCreationWizardViewModel::Step::Style:
        m_style->refresh();
        break;
    case SessionCreationWizardViewModel::Step::NameDescription:
        m_name->refresh();
        break;
    }
}

void SessionCreationWizardView::pressLeft()
{
    // On the first step the dialog is rejected, and nothing is written.
    if (m_model->currentStep() == SessionCreationWizardViewModel::Step::Purpose)
        reject();
    else
        m_model->back();
}

void SessionCreationWizardView::pressRight()
{
    if (m_model->currentStep() == SessionCreationWizardViewModel::Step::NameDescription)
        create();
    else if (m_model->canProceed())
        m_model->next();
}

void SessionCreationWizardView::create()
{
    // The model is const here; its choices survive a failure, so a later press retries with
    // whatever the person has changed.
    const SessionListViewModel::Creation creation = m_model->create(m_list, m_agentList);
    if (!creation.succeeded()) {
        // The choices stay; the person can change them and try again, or cancel.
        m_warningDetail->setText(creation.error);
        // Without an error text, only the warning's title is shown.
        m_warningDetail->setVisible(!creation.error.isEmpty());
        m_warning->setVisible(true);
        return;
    }
    // A success clears any earlier warning. The callback gets the new session id before the dialog
    // is accepted.
    m_warning->setVisible(false);
    if (m_onCreated)
        m_onCreated(creation.sessionId);
    accept();
}

bool SessionCreationWizardView::handleKey(QObject *receiver, QKeyEvent *event)
{
    // The keypad flag is dropped so that keypad Enter with no other modifier counts as an
    // unmodified Return.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Escape with any modifier passes through. Plain Escape acts like the left button: it cancels
    // on the first step and goes back on the others.
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        pressLeft();
        return true;
    }
    if (!isReturn(event))
        return false;
    // Return in the custom-instruction editor, or in its viewport, which receives its events, is
    // left to the editor, so it breaks the line there.
    if (receiver == m_purpose->instructionEditor() || receiver == m_purpose->instructionEditor()->viewport())
        return false;
    QPlainTextEdit *description = m_name->descriptionEditor();
    // Shift+Return in the description inserts the line break directly and is consumed. A plain
    // Return there falls through and presses the right button.
    if ((receiver == description || receiver == description->viewport()) && modifiers == Qt::ShiftModifier) {
        description->textCursor().insertText(QStringLiteral("\n"));
        description->ensureCursorVisible();
        return true;
    }
    // Return with Ctrl, Alt or other modifiers goes on to the focused widget.
    if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier)
        return false;
    if (m_right->isEnabled())
        m_right->click();
    // Return is consumed even while the button is disabled, so it never reaches the focused child
    // or the dialog's own Return handling.
    return true;
}

void SessionCreationWizardView::changeEvent(QEvent *event)
{
    // A colour-scheme change recolours everything whose colours are set from code; the base
    // handler still runs for every event.
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
    QDialog::changeEvent(event);
}

void SessionCreationWizardView::restyle()
{
    const bool prominent = m_right->property("prominent").toBool();
    // When the button is not prominent the style sheet is cleared, and the button takes the
    // default look.
    m_right->setStyleSheet(prominent
            ? QStringLiteral("QPushButton#rightButton { background: %1; color: %2; border: none; "
                             "border-radius: 5px; padding: 4px 14px; }")
                  .arg(WizardLook::css(ThemeColors::current(ColorToken::Accent)),
                      WizardLook::css(ThemeColors::current(ColorToken::OnAccent)))
            : QString());
    WizardLook::setSymbol(m_warningSymbol, QStringLiteral("exclamationmark.triangle.fill"), 14,
        ThemeColors::current(ColorToken::Orange));
    WizardLook::setLabelColor(m_warningTitle, ThemeColors::current(ColorToken::Text));
    WizardLook::setLabelColor(m_warningDetail, ThemeColors::current(ColorToken::SecondaryText));
}
