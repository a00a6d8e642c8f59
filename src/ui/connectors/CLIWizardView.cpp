/*
 * Builds the wizard that adds a command-line tool from its path, in two steps: a path step where
 * the path is typed and checked, and a settings step with an options box for the detected adapter.
 * Edits go to the view model through the path field, the check button, Return in the field, the
 * pickers and the check boxes. The model's change signals come back through sync, for the step,
 * path, detection, error and busy state, and through syncOptions, for option values. "次へ" only
 * moves on once the model has detected an adapter, and "追加" passes addManualCLI to detach. Both
 * sync methods run once during construction, so the widgets start out matching the model.
 */
#include "ui/connectors/CLIWizardView.h"

#include "common/Detach.h"
#include "common/Logging.h"
#include "connectors/CLIDetector.h"
#include "model/CLITool.h"
#include "ui/common/RoundedPanel.h"
#include "ui/common/SegmentedPicker.h"
#include "ui/common/SymbolView.h"
#include "ui/common/ToneLabel.h"
#include "ui/common/ViewParts.h"
#include "ui/connectors/ConnectorSetupIcon.h"
#include "ui/connectors/ConnectorSetupSheet.h"
#include "ui/connectors/ConnectorSheetFrame.h"
#include "ui/connectors/ConnectorWizardHeader.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

COLLOQUIN_DECLARE_LOG(lcConnectorSheet)

namespace {

using Step = ConnectorSetupViewModel::CLIWizardStep;

QString adapterName(AdapterType type)
{
    // Converts the adapter enum to its raw value and asks CLIDetector for the display name.
    return CLIDetector::displayName(rawValue(type));
}

// A switch of the Claude box: the title over its caption.
QCheckBox *toolSwitch(const QString &title, const QString &caption, QWidget *parent, QVBoxLayout *into)
{
    // The check box has no text of its own, so the title becomes its accessible name. The box is
    // aligned to the top so it stays level with the title when the caption takes more height.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *box = new QCheckBox(row);
    box->setAccessibleName(title);
    layout->addWidget(box, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(1);
    texts->addWidget(new ToneLabel(title, 13, QFont::Normal, ColorToken::Text, row));
    texts->addWidget(new ToneLabel(caption, 10, QFont::Normal, ColorToken::SecondaryText, row));
    layout->addLayout(texts, 1);
    into->addWidget(row);
    return box;
}

QVBoxLayout *settingsBox(QWidget *box, int spacing)
{
    // Inner margins of 14 px are shared by every options box; only the spacing differs, 14 for
    // Claude and Codex and 8 for Gemini.
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

CLIWizardView::CLIWizardView(ConnectorSetupViewModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("cliWizard"));
    m_header = new ConnectorWizardHeader(QStringLiteral("terminal"), this);
    connect(
        m_header, &ConnectorWizardHeader::backRequested, &m_model, &ConnectorSetupViewModel::cliWizardBack);
    const ConnectorSheetFrame frame
        = ConnectorSheetFrame::build(this, m_header, QMargins(24, 24, 24, 24), 16);
    // The path step is index 0 and the settings step is index 1; sync picks between them by that
    // order.
    m_steps = new QStackedWidget(this);
    m_steps->addWidget(buildPathStep(m_steps));
    m_steps->addWidget(buildSettingsStep(m_steps));
    frame.body->addWidget(m_steps);
    frame.body->addStretch(1);
    m_cancel = frame.cancel;
    // Unlike the API wizard, cancel here returns to the connector list through backToList.
    connect(m_cancel, &QPushButton::clicked, &m_model, &ConnectorSetupViewModel::backToList);
    QHBoxLayout *footer = frame.footer;
    m_next = new QPushButton(tr("次へ"), this);
    m_next->setObjectName(QStringLiteral("nextButton"));
    connect(m_next, &QPushButton::clicked, this, [this] {
        // The guard repeats sync's disabled state, so a click with no detected adapter does
        // nothing.
        if (m_model.detectedAdapterType())
            m_model.setCLIWizardStep(Step::adapterDetected);
    });
    footer->addWidget(m_next);
    m_add = new QPushButton(tr("追加"), this);
    m_add->setObjectName(QStringLiteral("addButton"));
    connect(m_add, &QPushButton::clicked, this, [this] {
        detach(m_model.addManualCLI(), lcConnectorSheet(), QStringLiteral("Adding a tool by its path"));
    });
    footer->addWidget(m_add);

    // All five signals re-run the full sync, but option changes go only to syncOptions, so
    // toggling an option does not rebuild the header, error or summary.
    for (auto signal :
        {&ConnectorSetupViewModel::cliWizardStepChanged, &ConnectorSetupViewModel::manualCLIPathChanged,
            &ConnectorSetupViewModel::detectedAdapterTypeChanged,
            &ConnectorSetupViewModel::manualCLIValidationErrorChanged,
            &ConnectorSetupViewModel::isAddingCLIChanged})
        connect(&m_model, signal, this, &CLIWizardView::sync);
    connect(&m_model, &ConnectorSetupViewModel::manualCLIOptionsChanged, this, &CLIWizardView::syncOptions);
    sync();
    syncOptions();
}

QWidget *CLIWizardView::buildPathStep(QWidget *parent)
{
    auto *step = new QWidget(parent);
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new ToneLabel(tr("実行ファイルのパス"), 13, QFont::Medium, ColorToken::Text, step));
    auto *row = new QHBoxLayout();
    row->setSpacing(8);
    m_path = new QLineEdit(step);
    m_path->setObjectName(QStringLiteral("pathField"));
    m_path->setPlaceholderText(QStringLiteral("/usr/local/bin/claude"));
    // The filter catches Return in the field so it runs detection; see eventFilter.
    m_path->installEventFilter(this);
    // textEdited fires only on user edits, not on setText, so sync writing the model's path back
    // into the field does not send it to the model again.
    connect(m_path, &QLineEdit::textEdited, &m_model, &ConnectorSetupViewModel::setManualCLIPath);
    row->addWidget(m_path, 1);
    m_verify = ViewParts::smallButton(tr("検証"), step);
    m_verify->setObjectName(QStringLiteral("verifyButton"));
    connect(m_verify, &QPushButton::clicked, &m_model, &ConnectorSetupViewModel::detectManualCLIAdapter);
    row->addWidget(m_verify);
    column->addLayout(row);

    m_error = new QWidget(step);
    auto *errorRow = new QHBoxLayout(m_error);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->setSpacing(4);
    errorRow->addWidget(
        new SymbolView(QStringLiteral("exclamationmark.triangle"), 12, ColorToken::Red, m_error));
    // The error text starts empty; sync fills it and shows the row only when the model reports a
    // validation error.
    m_errorText = new ToneLabel(QString(), 11, QFont::Normal, ColorToken::Red, m_error);
    m_errorText->setObjectName(QStringLiteral("pathError"));
    m_errorText->setWordWrap(true);
    errorRow->addWidget(m_errorText, 1);
    column->addWidget(m_error);

    m_detection = new RoundedPanel(ColorToken::Green, 0.10, 8, step);
    m_detection->setObjectName(QStringLiteral("detectionBox"));
    auto *detectionRow = new QHBoxLayout(m_detection);
    detectionRow->setContentsMargins(10, 10, 10, 10);
    detectionRow->setSpacing(6);
    detectionRow->addWidget(
        new SymbolView(QStringLiteral("checkmark.circle.fill"), 14, ColorToken::Green, m_detection));
    m_detected = new ToneLabel(QString(), 13, QFont::Normal, ColorToken::Text, m_detection);
    detectionRow->addWidget(m_detected, 1);
    column->addWidget(m_detection);
    column->addStretch(1);
    return step;
}

QWidget *CLIWizardView::buildSettingsStep(QWidget *parent)
{
    auto *step = new QWidget(parent);
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *summary = new RoundedPanel(ColorToken::Text, 0.05, 8, step);
    summary->setObjectName(QStringLiteral("toolSummary"));
    auto *summaryRow = new QHBoxLayout(summary);
    summaryRow->setContentsMargins(12, 12, 12, 12);
    summaryRow->setSpacing(8);
    // The icon starts out as the preferred tool's icon, and sync replaces it once a detected
    // adapter needs a different one.
    m_summaryIcon = new ConnectorSetupIcon(
        ConnectorSetupSheet::connectorIcon(CLITool::preferred().command), 20, ColorToken::SecondaryText, summary);
    summaryRow->addWidget(m_summaryIcon);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_summaryName = new ToneLabel(QString(), 14, QFont::DemiBold, ColorToken::Text, summary);
    m_summaryPath = new ToneLabel(QString(), 11, QFont::Normal, ColorToken::SecondaryText, summary);
    // The path is shown in the system fixed-width font at 11 px and elided to fit the summary
    // width.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    m_summaryPath->setFont(mono);
    m_summaryPath->setElided(true);
    texts->addWidget(m_summaryName);
    texts->addWidget(m_summaryPath);
    summaryRow->addLayout(texts, 1);
    column->addWidget(summary);

    // Claude: effort and tools.
    m_claudeBox = new RoundedPanel(ColorToken::Text, 0.03, 10, step);
    m_claudeBox->setObjectName(QStringLiteral("claudeSettings"));
    QVBoxLayout *claude = settingsBox(m_claudeBox, 14);
    claude->addWidget(
        new ToneLabel(tr("Claude CLI 固有の設定"), 13, QFont::Medium, ColorToken::Text, m_claudeBox));
    auto *effort = new QVBoxLayout();
    effort->setSpacing(6);
    effort->addWidget(new ToneLabel(
        QStringLiteral("Effort Level"), 12, QFont::Normal, ColorToken::SecondaryText, m_claudeBox));
    effort->addWidget(new ToneLabel(
        tr("応答の思考深度を調整します"), 10, QFont::Normal, ColorToken::TertiaryText, m_claudeBox));
    // "自動" carries an empty value, so an empty effort in the model selects the first segment, and
    // picking it sends an empty string to the model.
    m_effort = new SegmentedPicker(
        {{tr("自動"), QString()}, {tr("低"), QStringLiteral("low")}, {tr("高"), QStringLiteral("high")}},
        m_claudeBox);
    m_effort->setObjectName(QStringLiteral("effortPicker"));
    connect(m_effort, &SegmentedPicker::picked, &m_model, &ConnectorSetupViewModel::setManualCLIEffort);
    effort->addWidget(m_effort);
    claude->addLayout(effort);
    claude->addWidget(ViewParts::divider(m_claudeBox));
    auto *tools = new QVBoxLayout();
    tools->setSpacing(8);
    tools->addWidget(
        new ToneLabel(tr("利用可能なツール"), 12, QFont::Normal, ColorToken::SecondaryText, m_claudeBox));
    m_webSearch
        = toolSwitch(QStringLiteral("Web Search"), tr("Webを検索して最新情報を取得"), m_claudeBox, tools);
    m_webSearch->setObjectName(QStringLiteral("webSearchBox"));
    connect(m_webSearch, &QCheckBox::toggled, &m_model, &ConnectorSetupViewModel::setManualCLIWebSearch);
    m_bashTool
        = toolSwitch(QStringLiteral("Bash Tool"), tr("シェルコマンドの実行を許可"), m_claudeBox, tools);
    m_bashTool->setObjectName(QStringLiteral("bashToolBox"));
    connect(m_bashTool, &QCheckBox::toggled, &m_model, &ConnectorSetupViewModel::setManualCLIBashTool);
    claude->addLayout(tools);
    column->addWidget(m_claudeBox);

    // Codex: the sandbox mode.
    m_codexBox = new RoundedPanel(ColorToken::Text, 0.03, 10, step);
    m_codexBox->setObjectName(QStringLiteral("codexSettings"));
    QVBoxLayout *codex = settingsBox(m_codexBox, 14);
    codex->addWidget(
        new ToneLabel(tr("Codex CLI 固有の設定"), 13, QFont::Medium, ColorToken::Text, m_codexBox));
    auto *sandbox = new QVBoxLayout();
    sandbox->setSpacing(6);
    sandbox->addWidget(new ToneLabel(
        QStringLiteral("Sandbox Mode"), 12, QFont::Normal, ColorToken::SecondaryText, m_codexBox));
    sandbox->addWidget(new ToneLabel(tr("ファイルシステムへのアクセス範囲を制御します"), 10, QFont::Normal,
        ColorToken::TertiaryText, m_codexBox));
    // The second string of each pair is the value sent to the model and matched by setValue in
    // syncOptions.
    m_sandbox = new SegmentedPicker({{tr("読取専用"), QStringLiteral("read-only")},
                                        {tr("ワークスペース"), QStringLiteral("workspace-write")},
                                        {tr("フルアクセス"), QStringLiteral("danger-full-access")}},
        m_codexBox);
    m_sandbox->setObjectName(QStringLiteral("sandboxPicker"));
    connect(m_sandbox, &SegmentedPicker::picked, &m_model,
        &ConnectorSetupViewModel::setManualCLICodexSandboxMode);
    sandbox->addWidget(m_sandbox);
    codex->addLayout(sandbox);
    column->addWidget(m_codexBox);

    // Gemini: nothing to set.
    m_geminiBox = new RoundedPanel(ColorToken::Blue, 0.06, 10, step);
    m_geminiBox->setObjectName(QStringLiteral("geminiSettings"));
    QVBoxLayout *gemini = settingsBox(m_geminiBox, 8);
    auto *note = new QHBoxLayout();
    note->setSpacing(6);
    note->addWidget(new SymbolView(QStringLiteral("info.circle"), 14, ColorToken::Blue, m_geminiBox));
    note->addWidget(new ToneLabel(tr("このツールは追加設定なしで利用できます。"), 13, QFont::Normal,
                        ColorToken::Text, m_geminiBox),
        1);
    gemini->addLayout(note);
    gemini->addWidget(new ToneLabel(tr("「追加」をクリックして登録してください。"), 11, QFont::Normal,
        ColorToken::SecondaryText, m_geminiBox));
    column->addWidget(m_geminiBox);
    column->addStretch(1);
    return step;
}

QWidget *CLIWizardView::detectionBox() const
{
    return m_detection;
}

// Return or Enter in the path field runs detection, and returning true consumes the key so the
// field never sees it. All other events go to the base filter.
bool CLIWizardView::eventFilter(QObject *watched, QEvent *event)
{
    // Return in the path field checks the path; it does not also press "次へ".
    if (watched == m_path && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            m_model.detectManualCLIAdapter();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CLIWizardView::sync()
{
    const bool settings = m_model.cliWizardStep() == Step::adapterDetected;
    const std::optional<AdapterType> adapter = m_model.detectedAdapterType();
    if (settings)
        m_header->setTexts(adapter ? tr("%1 の設定").arg(adapterName(*adapter)) : tr("CLIツールの設定"),
            tr("設定を確認して追加してください"));
    else
        m_header->setTexts(tr("CLIツールを追加"), tr("CLIツールの実行ファイルパスを入力してください"));
    m_steps->setCurrentIndex(settings ? 1 : 0);

    // The text is written only when it differs. While the user types, textEdited has already
    // stored the same text, so the field is left alone and the cursor does not jump.
    if (m_path->text() != m_model.manualCLIPath())
        m_path->setText(m_model.manualCLIPath());
    const std::optional<QString> error = m_model.manualCLIValidationError();
    m_errorText->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    m_detection->setVisible(adapter.has_value());
    if (adapter)
        m_detected->setText(adapterName(*adapter) + tr(" として検出されました"));

    if (adapter) {
        m_summaryName->setText(adapterName(*adapter));
        const ConnectorIconResource icon = ConnectorSetupSheet::connectorIcon(rawValue(*adapter));
        // When the detected adapter's icon differs from the one shown, a new icon is built and
        // swapped in at the same layout position. replaceWidget returns the item that held the old
        // widget; both that item and the old widget are deleted, and the pointer is moved to the
        // replacement. If the icon is the same, repeated syncs leave it in place.
        if (!(m_summaryIcon->resource() == icon)) {
            auto *replacement
                = new ConnectorSetupIcon(icon, 20, ColorToken::SecondaryText, m_summaryIcon->parentWidget());
            delete m_summaryIcon->parentWidget()->layout()->replaceWidget(m_summaryIcon, replacement);
            delete m_summaryIcon;
            m_summaryIcon = replacement;
        }
    }
    // The summary path follows the model even before detection, although the settings step only
    // shows after it.
    m_summaryPath->setText(m_model.manualCLIPath());
    // An empty optional never equals an adapter value, so with no detection all three boxes hide;
    // with claude detected, only the Claude box shows.
    m_claudeBox->setVisible(adapter == AdapterType::claude);
    m_codexBox->setVisible(adapter == AdapterType::codex);
    m_geminiBox->setVisible(adapter == AdapterType::gemini);

    const bool busy = m_model.isAddingCLI();
    // On the path step, "次へ" is visible but enabled only after detection. On the settings step it
    // is replaced by "追加".
    m_next->setVisible(!settings);
    m_next->setEnabled(adapter.has_value());
    m_add->setVisible(settings);
    m_add->setEnabled(!busy);
    // While adding, the add button shows "追加中..." and is disabled, and cancel and back are
    // disabled with it, so the wizard cannot be left or submitted twice during the add.
    m_add->setText(busy ? tr("追加中...") : tr("追加"));
    m_cancel->setEnabled(!busy);
    m_header->backButton()->setEnabled(!busy);
}

void CLIWizardView::syncOptions()
{
    m_effort->setValue(m_model.manualCLIEffort());
    m_sandbox->setValue(m_model.manualCLICodexSandboxMode());
    // The blockers stop toggled from sending the model's own values back to its setters. Both stay
    // active until the function returns.
    const QSignalBlocker webSearch(m_webSearch);
    m_webSearch->setChecked(m_model.manualCLIWebSearch());
    const QSignalBlocker bashTool(m_bashTool);
    m_bashTool->setChecked(m_model.manualCLIBashTool());
}
