/*
 * Holds the wizard's last two pages: one that waits for the agent to be generated and one that
 * presents the result. The generating step switches between two panels. A spinner panel shows
 * while the view model is generating; a failure panel with the error text and a retry button shows
 * when generation stopped with an error. The completion step mirrors the view model's avatar,
 * name, generated introduction, chosen connector and trait preset. Six view model signals all lead
 * to its single refresh, which sets content, colours and sizes together.
 */
#include "ui/agents/wizard/AgentWizardFinishSteps.h"
#include "ui/common/ThemeColors.h"

#include "model/TraitPreset.h"
#include "ui/agents/AvatarView.h"
#include "ui/agents/ConnectorColor.h"
#include "ui/agents/wizard/AgentCreationWizardViewModel.h"
#include "ui/agents/wizard/AgentWizardLook.h"
#include "ui/common/ActivityIndicator.h"
#include "ui/common/ViewParts.h"
#include "ui/sessions/WizardLook.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The bubble's width budget includes the 12 px tail and 12 px of padding on each side, leaving at
// most 440 − 12 − 24 = 404 px for the text.
constexpr int kBubbleWidth = 440;
constexpr int kBubblePadding = 12;
constexpr int kTail = 12;

} // namespace

AgentWizardGeneratingStep::AgentWizardGeneratingStep(AgentCreationWizardViewModel &wizard, QWidget *parent)
    : QWidget(parent)
    , m_wizard(wizard)
{
    setObjectName(QStringLiteral("generatingStep"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_running = new QWidget(this);
    m_running->setObjectName(QStringLiteral("generatingRunning"));
    auto *running = new QVBoxLayout(m_running);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(24);
    running->addWidget(new ActivityIndicator(32, m_running), 0, Qt::AlignHCenter);
    m_runningText = ViewParts::label(tr("エージェントを作成中..."), AgentWizardLook::kTitle3, QFont::Medium,
        ColorToken::SecondaryText, m_running);
    running->addWidget(m_runningText, 0, Qt::AlignHCenter);
    stack->addWidget(m_running);

    m_failed = new QWidget(this);
    m_failed->setObjectName(QStringLiteral("generatingFailed"));
    auto *failed = new QVBoxLayout(m_failed);
    failed->setContentsMargins(0, 0, 0, 0);
    failed->setSpacing(24);
    m_failedSymbol = WizardLook::symbol(
        QStringLiteral("exclamationmark.triangle.fill"), 40, ColorToken::Orange, m_failed);
    failed->addWidget(m_failedSymbol, 0, Qt::AlignHCenter);
    m_failedTitle = ViewParts::label(
        tr("生成に失敗しました"), AgentWizardLook::kTitle3, QFont::Medium, ColorToken::Text, m_failed);
    failed->addWidget(m_failedTitle, 0, Qt::AlignHCenter);
    m_error = AgentWizardLook::caption(QString(), m_failed);
    m_error->setObjectName(QStringLiteral("generationError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    // The error text can be selected with the mouse, so it can be copied.
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    failed->addWidget(m_error, 0, Qt::AlignHCenter);
    m_retry = new QPushButton(tr("再試行"), m_failed);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    m_retry->setAutoDefault(false);
    failed->addWidget(m_retry, 0, Qt::AlignHCenter);
    stack->addWidget(m_failed);

    connect(m_retry, &QPushButton::clicked, this, [this] {
        // The run marks itself as running before it first waits, so this press is its last.
        if (!m_wizard.isGenerating())
            m_wizard.retryGeneration();
    });
    connect(&m_wizard, &AgentCreationWizardViewModel::isGeneratingChanged, this,
        &AgentWizardGeneratingStep::refresh);
    connect(&m_wizard, &AgentCreationWizardViewModel::generationErrorChanged, this,
        &AgentWizardGeneratingStep::refresh);
    restyle();
    refresh();
}

void AgentWizardGeneratingStep::refresh()
{
    const bool running = m_wizard.isGenerating();
    // The failure panel needs both a stopped run and an error; when neither case applies, both
    // panels are hidden and the step is blank.
    const bool failed = !running && m_wizard.generationError().has_value();
    m_running->setVisible(running);
    m_failed->setVisible(failed);
    // An absent error empties the label before fitWrapped runs with a width of 400.
    m_error->setText(m_wizard.generationError().value_or(QString()));
    AgentWizardLook::fitWrapped(m_error, 400);
}

void AgentWizardGeneratingStep::changeEvent(QEvent *event)
{
    // Only the colours set in restyle follow the scheme here; refresh sets no colours.
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
    QWidget::changeEvent(event);
}

void AgentWizardGeneratingStep::restyle()
{
    WizardLook::setLabelColor(m_runningText, ThemeColors::current(ColorToken::SecondaryText));
    WizardLook::setSymbol(m_failedSymbol, QStringLiteral("exclamationmark.triangle.fill"), 40,
        ThemeColors::current(ColorToken::Orange));
    WizardLook::setLabelColor(m_failedTitle, ThemeColors::current(ColorToken::Text));
    WizardLook::setLabelColor(m_error, ThemeColors::current(ColorToken::SecondaryText));
    AgentWizardLook::setProminent(m_retry, true);
}

// Only the first detected connector with the command is looked at. An API connector gives cyan;
// any other stops the scan, and the colour then comes from the matching CLI tool, or gray when the
// command is no known tool.
QColor AgentWizardCompletionStep::connectorColor(const QString &command, const QList<Connector> &detected)
{
    for (const Connector &connector : detected) {
        if (connector.command != command)
            continue;
        if (connector.connectorType == ConnectorType::api)
            return ThemeColors::current(ColorToken::Cyan);
        break;
    }
    if (const CLITool *tool = CLITool::find(command))
        return ThemeColors::current(toolColorToken(*tool));
    return ThemeColors::current(ColorToken::Gray);
}

AgentWizardCompletionStep::AgentWizardCompletionStep(AgentCreationWizardViewModel &wizard, QWidget *parent)
    : QWidget(parent)
    , m_wizard(wizard)
{
    setObjectName(QStringLiteral("completionStep"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    m_avatar = new AvatarView(m_wizard.avatar(), 72, this);
    stack->addWidget(m_avatar, 0, Qt::AlignHCenter);
    m_name = AgentWizardLook::title(this);
    m_name->setObjectName(QStringLiteral("completionName"));
    stack->addWidget(m_name);

    m_bubble = new QWidget(this);
    m_bubble->setObjectName(QStringLiteral("introductionBubble"));
    auto *bubble = new QHBoxLayout(m_bubble);
    bubble->setContentsMargins(0, 0, 0, 0);
    bubble->setSpacing(0);
    m_tail = new QLabel(m_bubble);
    m_tail->setFixedSize(kTail, kTail);
    auto *tailColumn = new QVBoxLayout;
    // The tail sits 10 px below the bubble's top, and the stretch below keeps it there as the body
    // grows.
    tailColumn->setContentsMargins(0, 10, 0, 0);
    tailColumn->addWidget(m_tail);
    tailColumn->addStretch(1);
    bubble->addLayout(tailColumn);
    // The rounded body is drawn by its own style; the text inside keeps plain margins.
    m_bubbleBody = new QWidget(m_bubble);
    m_bubbleBody->setObjectName(QStringLiteral("introductionBody"));
    m_bubbleBody->setAttribute(Qt::WA_StyledBackground);
    auto *body = new QVBoxLayout(m_bubbleBody);
    body->setContentsMargins(kBubblePadding, kBubblePadding, kBubblePadding, kBubblePadding);
    m_intro = new QLabel(m_bubbleBody);
    m_intro->setObjectName(QStringLiteral("introductionText"));
    m_intro->setTextFormat(Qt::PlainText);
    m_intro->setWordWrap(true);
    m_intro->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_intro->setFont(WizardLook::font(m_intro->font(), 13));
    body->addWidget(m_intro);
    bubble->addWidget(m_bubbleBody);
    stack->addWidget(m_bubble, 0, Qt::AlignHCenter);

    auto *badges = new QHBoxLayout;
    badges->setSpacing(6);
    badges->addStretch(1);
    m_badge = new QLabel(this);
    m_badge->setObjectName(QStringLiteral("connectorBadge"));
    m_badge->setTextFormat(Qt::PlainText);
    m_badge->setFont(WizardLook::font(m_badge->font(), 11, QFont::Medium));
    badges->addWidget(m_badge, 0, Qt::AlignVCenter);
    m_preset = ViewParts::label(QString(), 11, QFont::Normal, ColorToken::SecondaryText, this);
    m_preset->setObjectName(QStringLiteral("presetLabel"));
    badges->addWidget(m_preset, 0, Qt::AlignVCenter);
    badges->addStretch(1);
    stack->addLayout(badges);

    // All six signals rebuild the whole page, since each one can change its text, colour or size.
    for (auto signal : {&AgentCreationWizardViewModel::avatarChanged,
             &AgentCreationWizardViewModel::nameChanged, &AgentCreationWizardViewModel::generatedIntroChanged,
             &AgentCreationWizardViewModel::connectorChanged,
             &AgentCreationWizardViewModel::detectedConnectorsChanged,
             &AgentCreationWizardViewModel::presetIdChanged})
        connect(&m_wizard, signal, this, &AgentWizardCompletionStep::refresh);
    refresh();
}

void AgentWizardCompletionStep::refresh()
{
    m_avatar->setAvatar(m_wizard.avatar());
    m_name->setText(m_wizard.name());
    WizardLook::setLabelColor(m_name, ThemeColors::current(ColorToken::Text));
    const std::optional<QString> &intro = m_wizard.generatedIntro();
    // Without an introduction the whole bubble, tail included, is hidden.
    m_bubble->setVisible(intro.has_value());
    m_intro->setText(intro.value_or(QString()));
    const QColor fill = WizardLook::color(ColorToken::SecondaryText, 0.08);
    // The tail and the body share one fill, so they read as one shape.
    WizardLook::setSymbol(m_tail, QStringLiteral("arrowtriangle.left.fill"), 12, fill);
    m_bubbleBody->setStyleSheet(
        QStringLiteral("QWidget#introductionBody { background: %1; border-radius: 12px; }")
            .arg(WizardLook::css(fill)));
    WizardLook::setLabelColor(m_intro, ThemeColors::current(ColorToken::Text));
    // The text as wide as it needs, the bubble with its tail at most 440 px.
    AgentWizardLook::fitWrapped(m_intro, kBubbleWidth - kTail - 2 * kBubblePadding);
    // Sizes are fixed from the fitted text: a 300 × 40 px text gives a 324 × 64 px body and a 336
    // × 64 px bubble.
    m_bubbleBody->setFixedSize(m_intro->width() + 2 * kBubblePadding, m_intro->height() + 2 * kBubblePadding);
    m_bubble->setFixedSize(m_bubbleBody->width() + kTail, m_bubbleBody->height());
    // The badge shows the connector command as plain text, on a background from connectorColor
    // with on-accent text.
    m_badge->setText(m_wizard.connector());
    m_badge->setStyleSheet(
        QStringLiteral("QLabel#connectorBadge { background: %1; color: %2; border-radius: 9px;"
                       " padding: 3px 8px; }")
            .arg(WizardLook::css(connectorColor(m_wizard.connector(), m_wizard.detectedConnectors())),
                WizardLook::css(ThemeColors::current(ColorToken::OnAccent))));
    const std::optional<TraitPreset> preset = m_wizard.selectedPreset();
    // Without a selected preset the label is hidden and emptied.
    m_preset->setVisible(preset.has_value());
    m_preset->setText(preset ? preset->label : QString());
    WizardLook::setLabelColor(m_preset, ThemeColors::current(ColorToken::SecondaryText));
}

void AgentWizardCompletionStep::changeEvent(QEvent *event)
{
    // This step has no restyle; refresh recomputes every colour from the current scheme.
    if (ThemeColors::isSchemeChange(this, event))
        refresh();
    QWidget::changeEvent(event);
}
