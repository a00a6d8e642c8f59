/*
 * Builds the wizard's advanced settings step and keeps it in step with the wizard. The constructor
 * lays out every block once: the title, the on-device note and the skip note, the model section, a
 * Claude block, a Codex block, a Gemini block and web search. Each control writes straight to its
 * wizard setter, and the wizard's change signals call refresh, which reads the chosen connector
 * and the detected list through the static sectionsFor to decide which blocks show and copies the
 * wizard's values back into the controls. Labels gathered in m_secondary and m_tertiary are
 * recoloured by restyle whenever the colour scheme changes.
 */
#include "ui/agents/wizard/AgentWizardAdvancedStep.h"
#include "ui/common/ThemeColors.h"

#include "model/CLITool.h"
#include "ui/agents/OptionRadioGroup.h"
#include "ui/agents/wizard/AgentCreationWizardViewModel.h"
#include "ui/agents/wizard/AgentWizardLook.h"
#include "ui/agents/wizard/AgentWizardModelSection.h"
#include "ui/common/ViewParts.h"
#include "ui/sessions/WizardLook.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Command of the on-device connector: it hides the model and web search sections and swaps the
// skip note for its own note.
const QString kOnDevice = QStringLiteral("apple-intelligence");

} // namespace

AgentWizardAdvancedStep::Sections AgentWizardAdvancedStep::sectionsFor(
    const QString &connector, const QList<Connector> &detected)
{
    // Stays empty when the command is not among the detected connectors; only the first match
    // counts.
    std::optional<AdapterType> adapter;
    for (const Connector &record : detected) {
        if (record.command == connector) {
            adapter = record.adapterType;
            break;
        }
    }
    Sections sections;
    // On-device shows its note and no model section; every other command shows the model section.
    sections.onDeviceNote = connector == kOnDevice;
    sections.model = connector != kOnDevice;
    // A listed tool shows its own adapter's options; a detected tool of another name shows
    // those of the adapter it was detected as (Claude's and Codex's alone).
    const CLITool *tool = CLITool::find(connector);
    // The listed tool's own adapter; an unlisted command has none, so only the detected adapter
    // can show a block for it.
    const std::optional<AdapterType> own = tool ? std::optional(tool->adapter) : std::nullopt;
    // Both sources can hold at once: a listed claude tool detected with adapter codex shows both
    // the Claude and the Codex block.
    sections.claude = own == AdapterType::claude || adapter == AdapterType::claude;
    sections.codex = own == AdapterType::codex || adapter == AdapterType::codex;
    sections.gemini = own == AdapterType::gemini;
    // Never for on-device; always for an unlisted command; for a listed tool only when it offers
    // web search.
    sections.webSearch = connector != kOnDevice && (!tool || tool->offersWebSearch);
    return sections;
}

AgentWizardAdvancedStep::AgentWizardAdvancedStep(
    AgentCreationWizardViewModel &wizard, AgentCreationWizardViewState &state, QWidget *parent)
    : QWidget(parent)
    , m_wizard(wizard)
{
    setObjectName(QStringLiteral("advancedStep"));
    auto *stack = new QVBoxLayout(this);
    // No outer margins here; the 8-pixel spacing puts a gap above the title.
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    stack->addSpacing(8);
    m_title = AgentWizardLook::title(this);
    m_title->setText(tr("詳細設定（任意）"));
    stack->addWidget(m_title);

    m_onDevice = new QWidget(this);
    m_onDevice->setObjectName(QStringLiteral("onDeviceNote"));
    auto *note = new QVBoxLayout(m_onDevice);
    note->setContentsMargins(0, 8, 0, 0);
    note->setSpacing(12);
    // The symbol is kept so restyle can redraw it in the current secondary colour.
    m_onDeviceSymbol = WizardLook::symbol(QStringLiteral("brain"), 36, ColorToken::SecondaryText, m_onDevice);
    note->addWidget(m_onDeviceSymbol, 0, Qt::AlignHCenter);
    QLabel *unavailable = ViewParts::label(tr("Apple Intelligence には追加の設定項目はありません"),
        AgentWizardLook::kCallout, QFont::Normal, ColorToken::SecondaryText, m_onDevice);
    unavailable->setAlignment(Qt::AlignCenter);
    unavailable->setWordWrap(true);
    // Registered for restyle, which recolours each label by its list: secondary or tertiary text.
    m_secondary.append(unavailable);
    note->addWidget(unavailable);
    QLabel *adjust = ViewParts::label(tr("スタイルやセッション設定で動作を調整できます"),
        AgentWizardLook::kCaption, QFont::Normal, ColorToken::TertiaryText, m_onDevice);
    adjust->setAlignment(Qt::AlignCenter);
    adjust->setWordWrap(true);
    m_tertiary.append(adjust);
    note->addWidget(adjust);
    stack->addWidget(m_onDevice);

    // Shown whenever the on-device note is hidden; refresh keeps the two mutually exclusive.
    m_skip = AgentWizardLook::caption(tr("スキップしてもデフォルト設定で動作します"), this);
    m_skip->setObjectName(QStringLiteral("skipNote"));
    m_skip->setAlignment(Qt::AlignCenter);
    m_secondary.append(m_skip);
    stack->addWidget(m_skip);

    auto *options = new QWidget(this);
    options->setObjectName(QStringLiteral("advancedOptions"));
    auto *column = new QVBoxLayout(options);
    column->setContentsMargins(8, 0, 8, 0);
    column->setSpacing(12);
    // The model section gets the shared view state as well, so its list and picker come from that
    // state rather than from this step.
    m_model = new AgentWizardModelSection(m_wizard, state, options);
    column->addWidget(m_model);

    // The Claude block groups the Bash tool toggle and the effort picker; refresh shows or hides
    // it as one.
    m_claude = new QWidget(options);
    auto *claude = new QVBoxLayout(m_claude);
    claude->setContentsMargins(0, 0, 0, 0);
    claude->setSpacing(12);
    m_bashTool = new QCheckBox(tr("Bash Tool"), m_claude);
    m_bashTool->setObjectName(QStringLiteral("bashToolToggle"));
    claude->addWidget(toggleBlock(m_bashTool, tr("シェルコマンド（curl等）の実行を許可します"), m_claude));
    m_effort = new OptionRadioGroup(OptionRadioGroup::effortOptions(), m_claude);
    m_effort->setObjectName(QStringLiteral("effortPicker"));
    claude->addWidget(pickerBlock(tr("Effort Level"), m_effort, m_claude));
    column->addWidget(m_claude);

    // The Codex block groups the sandbox picker and the intermediate-messages toggle.
    m_codex = new QWidget(options);
    auto *codex = new QVBoxLayout(m_codex);
    codex->setContentsMargins(0, 0, 0, 0);
    codex->setSpacing(12);
    m_sandbox = new OptionRadioGroup(OptionRadioGroup::sandboxOptions(), m_codex);
    m_sandbox->setObjectName(QStringLiteral("sandboxPicker"));
    codex->addWidget(pickerBlock(tr("Sandbox Mode"), m_sandbox, m_codex));
    m_intermediate = new QCheckBox(tr("中間メッセージも表示"), m_codex);
    m_intermediate->setObjectName(QStringLiteral("intermediateToggle"));
    codex->addWidget(toggleBlock(m_intermediate, tr("Codexの中間応答をすべてチャットに表示します"), m_codex));
    column->addWidget(m_codex);

    m_gemini = new QWidget(options);
    auto *gemini = new QVBoxLayout(m_gemini);
    gemini->setContentsMargins(0, 0, 0, 0);
    m_approval = new OptionRadioGroup(OptionRadioGroup::approvalOptions(), m_gemini);
    m_approval->setObjectName(QStringLiteral("approvalPicker"));
    gemini->addWidget(pickerBlock(tr("承認モード"), m_approval, m_gemini));
    column->addWidget(m_gemini);

    // Web search sits outside the adapter blocks, so its visibility follows sectionsFor's
    // webSearch rule alone.
    m_webSearch = new QCheckBox(tr("Web Search"), options);
    m_webSearch->setObjectName(QStringLiteral("webSearchToggle"));
    m_webSearchBlock = toggleBlock(m_webSearch, tr("Web検索とURL取得を許可します"), options);
    column->addWidget(m_webSearchBlock);
    stack->addWidget(options);

    // Each control writes straight to the wizard; the change signals connected below call refresh,
    // which writes the values back into the controls.
    connect(m_bashTool, &QCheckBox::toggled, &m_wizard, &AgentCreationWizardViewModel::setBashToolEnabled);
    connect(m_intermediate, &QCheckBox::toggled, &m_wizard,
        &AgentCreationWizardViewModel::setShowIntermediateMessages);
    connect(m_webSearch, &QCheckBox::toggled, &m_wizard, &AgentCreationWizardViewModel::setWebSearchEnabled);
    connect(m_effort, &OptionRadioGroup::picked, &m_wizard, &AgentCreationWizardViewModel::setEffort);
    connect(
        m_sandbox, &OptionRadioGroup::picked, &m_wizard, &AgentCreationWizardViewModel::setCodexSandboxMode);
    connect(m_approval, &OptionRadioGroup::picked, &m_wizard,
        &AgentCreationWizardViewModel::setGeminiApprovalMode);
    // The first two signals change which sections show; the rest keep the controls matching values
    // set from elsewhere.
    for (auto signal : {&AgentCreationWizardViewModel::connectorChanged,
             &AgentCreationWizardViewModel::detectedConnectorsChanged,
             &AgentCreationWizardViewModel::bashToolEnabledChanged,
             &AgentCreationWizardViewModel::showIntermediateMessagesChanged,
             &AgentCreationWizardViewModel::webSearchEnabledChanged,
             &AgentCreationWizardViewModel::effortChanged,
             &AgentCreationWizardViewModel::codexSandboxModeChanged,
             &AgentCreationWizardViewModel::geminiApprovalModeChanged})
        connect(&m_wizard, signal, this, &AgentWizardAdvancedStep::refresh);
    // Colours first, then visibility and values, so the step starts out matching the wizard before
    // any signal arrives.
    restyle();
    refresh();
}

QWidget *AgentWizardAdvancedStep::toggleBlock(QCheckBox *toggle, const QString &description, QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // The checkbox takes the caption size, and the description under it the smaller caption2 size.
    toggle->setFont(WizardLook::font(toggle->font(), AgentWizardLook::kCaption));
    // Focus comes from the keyboard only, not from clicking the checkbox.
    toggle->setFocusPolicy(Qt::TabFocus);
    column->addWidget(toggle);
    QLabel *text = ViewParts::label(
        description, AgentWizardLook::kCaption2, QFont::Normal, ColorToken::SecondaryText, block);
    text->setWordWrap(true);
    // Under the toggle's title, past its box.
    text->setContentsMargins(toggle->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, toggle)
            + toggle->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, toggle),
        0, 0, 0);
    // Description labels go into the secondary list so a scheme change recolours them.
    m_secondary.append(text);
    column->addWidget(text);
    return block;
}

QWidget *AgentWizardAdvancedStep::pickerBlock(const QString &title, OptionRadioGroup *picker, QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The picker's caption is recoloured with the secondary labels; the picker itself is not.
    QLabel *caption = AgentWizardLook::caption(title, block);
    m_secondary.append(caption);
    column->addWidget(caption);
    column->addWidget(picker);
    return block;
}

AgentWizardAdvancedStep::Sections AgentWizardAdvancedStep::shownSections() const
{
    Sections sections;
    // isHidden is read rather than isVisible, so the answer does not depend on whether this step
    // itself is on screen.
    sections.onDeviceNote = !m_onDevice->isHidden();
    sections.model = !m_model->isHidden();
    sections.claude = !m_claude->isHidden();
    sections.codex = !m_codex->isHidden();
    sections.gemini = !m_gemini->isHidden();
    sections.webSearch = !m_webSearchBlock->isHidden();
    return sections;
}

void AgentWizardAdvancedStep::refresh()
{
    // Visibility is recomputed on every wizard change, including detection results that alter a
    // connector's adapter type.
    const Sections sections = sectionsFor(m_wizard.connector(), m_wizard.detectedConnectors());
    m_onDevice->setVisible(sections.onDeviceNote);
    // The skip note is shown exactly when the on-device note is hidden.
    m_skip->setVisible(!sections.onDeviceNote);
    m_model->setVisible(sections.model);
    m_claude->setVisible(sections.claude);
    m_codex->setVisible(sections.codex);
    m_gemini->setVisible(sections.gemini);
    m_webSearchBlock->setVisible(sections.webSearch);
    // Values are written to hidden controls too, so a section that appears later already shows the
    // wizard's value.
    m_bashTool->setChecked(m_wizard.bashToolEnabled());
    m_intermediate->setChecked(m_wizard.showIntermediateMessages());
    m_webSearch->setChecked(m_wizard.webSearchEnabled());
    m_effort->setValue(m_wizard.effort());
    m_sandbox->setValue(m_wizard.codexSandboxMode());
    m_approval->setValue(m_wizard.geminiApprovalMode());
}

void AgentWizardAdvancedStep::changeEvent(QEvent *event)
{
    // Recolours only on a colour scheme change, then passes the event on to QWidget as usual.
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
    QWidget::changeEvent(event);
}

void AgentWizardAdvancedStep::restyle()
{
    WizardLook::setLabelColor(m_title, ThemeColors::current(ColorToken::Text));
    // The symbol is redrawn with the current colour, not just recoloured.
    WizardLook::setSymbol(
        m_onDeviceSymbol, QStringLiteral("brain"), 36, ThemeColors::current(ColorToken::SecondaryText));
    for (QLabel *label : m_secondary)
        WizardLook::setLabelColor(label, ThemeColors::current(ColorToken::SecondaryText));
    for (QLabel *label : m_tertiary)
        WizardLook::setLabelColor(label, ThemeColors::current(ColorToken::TertiaryText));
}
