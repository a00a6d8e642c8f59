/*
 * Builds the per-agent option controls for both editor forms and keeps them bound both ways to an
 * AgentEditorViewModel. Each control calls its model setter as soon as the user changes it. Each
 * of the model's seven option signals runs one refresh that pushes every value back into every
 * control and redraws the sandbox and approval notes. The connector command decides what is
 * visible: followConnector shows the web-search and memory rows and only the claude, codex or
 * gemini group matching the tool's adapter. Labels carry a tone property that restyle reads to
 * colour them, at construction, after note changes and on scheme changes.
 */
#include "ui/agents/AgentOptionsView.h"

#include "model/CLITool.h"
#include "ui/agents/AgentEditorViewModel.h"
#include "ui/agents/OptionRadioGroup.h"
#include "ui/common/Icons.h"
#include "ui/common/PopoverHost.h"
#include "ui/common/ThemeColors.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Connector command for which neither web search nor memory is offered; showsWebSearch and
// showsMemory compare against it exactly.
const QString kOnDevice = QStringLiteral("apple-intelligence");

// Role of a label, read by restyle().
const char kTone[] = "colloquinTone";

// Creates a word-wrapping label at a fixed pixel size, tagged with its tone under kTone. restyle
// recolours only labels whose tone is non-empty, and it maps "orange" to the orange token and any
// other tone to secondary text.
QLabel *styledLabel(const QString &text, int pixelSize, const char *tone, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setWordWrap(true);
    label->setProperty(kTone, QString::fromLatin1(tone));
    return label;
}

// A checkbox with its title at a fixed pixel size. Callers then wrap it with toggleWithDescription
// or toggleWithHelp, which move it into a row block.
QCheckBox *toggle(const QString &title, int pixelSize, QWidget *parent)
{
    auto *box = new QCheckBox(title, parent);
    QFont font = box->font();
    font.setPixelSize(pixelSize);
    box->setFont(font);
    return box;
}

} // namespace

AgentOptionsView::AgentOptionsView(AgentEditorViewModel &model, Form form, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_form(form)
{
    setObjectName(QStringLiteral("agentOptions"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *advanced = new QVBoxLayout;
    advanced->setSpacing(8);

    // The new-agent form puts web search above the Advanced heading at 13 pixels with a
    // description. The edit form puts it inside Advanced at 11 pixels with a help button.
    if (m_form == Form::newAgent) {
        m_webSearch = toggle(tr("Web Search"), 13, this);
        m_webSearchRow
            = toggleWithDescription(m_webSearch, tr("Allow this agent to search the web and fetch URLs"));
        column->addWidget(m_webSearchRow);
    }
    advanced->addWidget(styledLabel(tr("Advanced"), 13, "secondary", this));
    if (m_form == Form::edit) {
        m_webSearch = toggle(tr("Web Search"), 11, this);
        m_webSearchRow = toggleWithHelp(
            m_webSearch, &m_webSearchHelp, &m_webSearchPopover, tr("Webを検索して最新情報を取得します"));
        advanced->addWidget(m_webSearchRow);
        m_memory = toggle(tr("セッション記憶"), 11, this);
        m_memoryRow = toggleWithHelp(
            m_memory, &m_memoryHelp, &m_memoryPopover, tr("会話から重要な情報を記憶に保存します"));
    } else {
        m_memory = toggle(tr("セッション記憶"), 11, this);
        m_memoryRow = toggleWithDescription(m_memory, tr("会話から重要な情報を記憶に保存する"));
    }
    // Named after the branches so that the toggles carry the same object names in both forms.
    m_webSearch->setObjectName(QStringLiteral("webSearchToggle"));
    m_memory->setObjectName(QStringLiteral("memoryToggle"));
    advanced->addWidget(m_memoryRow);

    // Each adapter's options sit in one container, so followConnector can show or hide the whole
    // group with a single call.
    m_claudeRows = new QWidget(this);
    auto *claude = new QVBoxLayout(m_claudeRows);
    claude->setContentsMargins(0, 0, 0, 0);
    claude->setSpacing(8);
    m_bashTool = toggle(tr("Bash Tool"), 11, m_claudeRows);
    m_bashTool->setObjectName(QStringLiteral("bashToolToggle"));
    claude->addWidget(toggleWithDescription(m_bashTool, tr("シェルコマンド（curl等）の実行を許可します")));
    m_effort = new OptionRadioGroup(OptionRadioGroup::effortOptions(), m_claudeRows);
    m_effort->setObjectName(QStringLiteral("effortPicker"));
    claude->addWidget(pickerBlock(tr("Effort Level"), m_effort, nullptr));
    advanced->addWidget(m_claudeRows);

    m_codexRows = new QWidget(this);
    auto *codex = new QVBoxLayout(m_codexRows);
    codex->setContentsMargins(0, 0, 0, 0);
    codex->setSpacing(8);
    m_sandbox = new OptionRadioGroup(OptionRadioGroup::sandboxOptions(), m_codexRows);
    m_sandbox->setObjectName(QStringLiteral("sandboxPicker"));
    // Only the new-agent form gets the note label. In the edit form m_sandboxNote stays null, so
    // pickerBlock adds no note and showNotes skips it; the approval note below works the same way.
    if (m_form == Form::newAgent) {
        m_sandboxNote = styledLabel(QString(), 10, "secondary", m_codexRows);
        m_sandboxNote->setObjectName(QStringLiteral("sandboxNote"));
    }
    codex->addWidget(pickerBlock(tr("Sandbox Mode"), m_sandbox, m_sandboxNote));
    m_intermediate = toggle(tr("中間メッセージも表示"), 11, m_codexRows);
    m_intermediate->setObjectName(QStringLiteral("intermediateToggle"));
    codex->addWidget(
        toggleWithDescription(m_intermediate, tr("Codexの中間応答をすべてチャットに表示します")));
    advanced->addWidget(m_codexRows);

    m_geminiRows = new QWidget(this);
    auto *gemini = new QVBoxLayout(m_geminiRows);
    gemini->setContentsMargins(0, 0, 0, 0);
    m_approval = new OptionRadioGroup(OptionRadioGroup::approvalOptions(), m_geminiRows);
    m_approval->setObjectName(QStringLiteral("approvalPicker"));
    if (m_form == Form::newAgent) {
        m_approvalNote = styledLabel(QString(), 10, "secondary", m_geminiRows);
        m_approvalNote->setObjectName(QStringLiteral("approvalNote"));
    }
    gemini->addWidget(pickerBlock(tr("承認モード"), m_approval, m_approvalNote));
    advanced->addWidget(m_geminiRows);
    column->addLayout(advanced);

    // Controls write their field at once; the fields' changes come back to every control.
    const auto show = [this] {
        m_webSearch->setChecked(m_model.webSearchEnabled());
        m_memory->setChecked(m_model.memoryEnabled());
        m_bashTool->setChecked(m_model.bashToolEnabled());
        m_intermediate->setChecked(m_model.showIntermediateMessages());
        m_effort->setValue(m_model.effort());
        m_sandbox->setValue(m_model.codexSandboxMode());
        m_approval->setValue(m_model.geminiApprovalMode());
        showNotes();
    };
    connect(m_webSearch, &QCheckBox::toggled, &m_model, &AgentEditorViewModel::setWebSearchEnabled);
    connect(m_memory, &QCheckBox::toggled, &m_model, &AgentEditorViewModel::setMemoryEnabled);
    connect(m_bashTool, &QCheckBox::toggled, &m_model, &AgentEditorViewModel::setBashToolEnabled);
    connect(
        m_intermediate, &QCheckBox::toggled, &m_model, &AgentEditorViewModel::setShowIntermediateMessages);
    connect(m_effort, &OptionRadioGroup::picked, &m_model, &AgentEditorViewModel::setEffort);
    connect(m_sandbox, &OptionRadioGroup::picked, &m_model, &AgentEditorViewModel::setCodexSandboxMode);
    connect(m_approval, &OptionRadioGroup::picked, &m_model, &AgentEditorViewModel::setGeminiApprovalMode);
    // show rewrites all seven controls and both notes, not just the one that changed, so a single
    // lambda can serve every option signal.
    for (auto signal :
        {&AgentEditorViewModel::webSearchEnabledChanged, &AgentEditorViewModel::memoryEnabledChanged,
            &AgentEditorViewModel::bashToolEnabledChanged,
            &AgentEditorViewModel::showIntermediateMessagesChanged, &AgentEditorViewModel::effortChanged,
            &AgentEditorViewModel::codexSandboxModeChanged, &AgentEditorViewModel::geminiApprovalModeChanged})
        connect(&m_model, signal, this, show);
    // A connector change only changes visibility; the values stay as they are, so hidden options
    // keep their earlier choices.
    connect(&m_model, &AgentEditorViewModel::connectorChanged, this, &AgentOptionsView::followConnector);
    // No signal fires for the initial state, so the constructor syncs values first, then
    // visibility, then recolours every toned label.
    show();
    followConnector();
    restyle();
}

// Hidden for kOnDevice. For any other command it is shown when CLITool::find does not know the
// command or the tool declares offersWebSearch. For example, an unrecognised custom command shows
// the row, while a known tool with offersWebSearch false hides it.
bool AgentOptionsView::showsWebSearch(const QString &connector)
{
    const CLITool *tool = CLITool::find(connector);
    return connector != kOnDevice && (!tool || tool->offersWebSearch);
}

// Memory is offered for every command except kOnDevice.
bool AgentOptionsView::showsMemory(const QString &connector)
{
    return connector != kOnDevice;
}

// Makes a new block under the toggle's current parent, moves the toggle into it, and puts a
// 10-pixel secondary-tone description beneath it. The caller adds the returned block to a layout.
QWidget *AgentOptionsView::toggleWithDescription(QCheckBox *toggle, const QString &description)
{
    auto *block = new QWidget(toggle->parentWidget());
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    toggle->setParent(block);
    column->addWidget(toggle);
    QLabel *text = styledLabel(description, 10, "secondary", block);
    // Under the toggle's title, past its indicator.
    text->setContentsMargins(22, 0, 0, 0);
    column->addWidget(text);
    return block;
}

// Puts the toggle and a 12-pixel help button in a row, and returns the button through help.
// popover points at a member of this view, so the slot it names lives as long as the button's
// click handler.
QWidget *AgentOptionsView::toggleWithHelp(
    QCheckBox *toggle, QAbstractButton **help, QPointer<PopoverHost> *popover, const QString &text)
{
    auto *block = new QWidget(toggle->parentWidget());
    auto *row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    toggle->setParent(block);
    row->addWidget(toggle);
    auto *button = new QToolButton(block);
    button->setObjectName(QStringLiteral("helpButton"));
    button->setAutoRaise(true);
    button->setIcon(Icons::icon(QStringLiteral("questionmark.circle"), ColorToken::SecondaryText));
    button->setIconSize(QSize(12, 12));
    // Captures the member slot and the text, so every click goes through toggleHelp with the same
    // popover slot.
    connect(button, &QToolButton::clicked, this,
        [this, button, popover, text] { toggleHelp(button, popover, text); });
    row->addWidget(button);
    row->addStretch(1);
    *help = button;
    return block;
}

// A click while the popover is visible closes it; otherwise a new popover is built each time. Once
// a closed host has been deleted the QPointer reads null, so the next click opens a fresh one.
void AgentOptionsView::toggleHelp(
    QAbstractButton *anchor, QPointer<PopoverHost> *popover, const QString &text)
{
    if (*popover && (*popover)->isVisible()) {
        (*popover)->close();
        return;
    }
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("helpText"));
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    auto *host = new PopoverHost(label, this);
    // The click outside that closes it is not passed on: on the help button it must not open
    // the popover again, so a second click closes it.
    host->setAttribute(Qt::WA_NoMouseReplay);
    // The host deletes itself once closed, which nulls the QPointer held in the member slot.
    connect(host, &PopoverHost::closed, host, &QObject::deleteLater);
    *popover = host;
    host->popUp(anchor);
}

// Stacks the caption, the picker and the optional note in a block under the picker's previous
// parent. note is null in the edit form, and the block then holds only caption and picker.
QWidget *AgentOptionsView::pickerBlock(const QString &caption, OptionRadioGroup *picker, QLabel *note)
{
    auto *block = new QWidget(picker->parentWidget());
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(styledLabel(caption, 11, "secondary", block));
    picker->setParent(block);
    column->addWidget(picker);
    if (note) {
        note->setParent(block);
        column->addWidget(note);
    }
    return block;
}

// Reads the connector command from the model and shows only the rows that command honours. For a
// command CLITool::find does not know, adapter stays empty: none of the three adapter groups
// shows, while web search and memory stay visible unless the command is kOnDevice.
void AgentOptionsView::followConnector()
{
    const QString connector = m_model.connector();
    m_webSearchRow->setVisible(showsWebSearch(connector));
    m_memoryRow->setVisible(showsMemory(connector));
    // The rows of the tool's own adapter options.
    const CLITool *tool = CLITool::find(connector);
    // An empty optional compares unequal to every AdapterType, which hides all three groups.
    const std::optional<AdapterType> adapter = tool ? std::optional(tool->adapter) : std::nullopt;
    m_claudeRows->setVisible(adapter == AdapterType::claude);
    m_codexRows->setVisible(adapter == AdapterType::codex);
    m_geminiRows->setVisible(adapter == AdapterType::gemini);
}

// Sets each note from its picker's current mode, and a mode without note text hides the label.
// Only danger-full-access switches the sandbox note to the orange tone; every other mode resets
// the tone to secondary, so the orange never lingers after switching away.
void AgentOptionsView::showNotes()
{
    if (m_sandboxNote) {
        const QString mode = m_model.codexSandboxMode();
        QString text;
        const char *tone = "secondary";
        if (mode == QLatin1String("read-only")) {
            text = tr("ファイル読み込みのみ。書き込み・外部通信は禁止されます");
        } else if (mode == QLatin1String("danger-full-access")) {
            text = tr("ファイル読み書き・外部通信すべて許可されます");
            tone = "orange";
        }
        m_sandboxNote->setText(text);
        m_sandboxNote->setProperty(kTone, QString::fromLatin1(tone));
        m_sandboxNote->setVisible(!text.isEmpty());
    }
    if (m_approvalNote) {
        const QString mode = m_model.geminiApprovalMode();
        QString text;
        if (mode == QLatin1String("plan"))
            text = tr("ファイル変更不可。読み込みのみ許可されます");
        else if (mode == QLatin1String("auto_edit"))
            text = tr("編集ツールのみ自動承認。その他は手動承認が必要です");
        m_approvalNote->setText(text);
        m_approvalNote->setVisible(!text.isEmpty());
    }
    // Recolours because the sandbox note's tone may have just changed.
    restyle();
}

// Recolours the toned labels when the colour scheme changes, then lets QWidget handle the event as
// usual.
void AgentOptionsView::changeEvent(QEvent *event)
{
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
    QWidget::changeEvent(event);
}

// Walks every QLabel descendant, including those inside the adapter groups and row blocks, and
// sets its text colour from the tone. Labels without a tone keep the palette they have.
void AgentOptionsView::restyle()
{
    for (QLabel *label : findChildren<QLabel *>()) {
        const QString tone = label->property(kTone).toString();
        if (tone.isEmpty())
            continue;
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText,
            ThemeColors::current(
                tone == QLatin1String("orange") ? ColorToken::Orange : ColorToken::SecondaryText));
        label->setPalette(palette);
    }
}
