/*
 * Builds the wizard's naming step: a title field and a description editor that write into the view
 * model as they are edited, and a review box of four rows that only reads the model. Edits reach
 * the model through signals, and refresh() carries the model back into every widget; the edits
 * themselves never call it. The description's height follows its wrapped line count and is
 * refitted on each text change and each resize. restyle() applies the colours, and on a scheme
 * change it runs before refresh().
 */
#include "ui/sessions/WizardNameStep.h"
#include "ui/common/ThemeColors.h"

#include "model/SessionSettingsPresets.h"
#include "ui/sessions/SessionCreationWizardViewModel.h"
#include "ui/sessions/WizardLook.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

// The description editor is never shorter than two lines and never taller than four.
constexpr int kMinLines = 2;
constexpr int kMaxLines = 4;

} // namespace

WizardNameStep::WizardNameStep(SessionCreationWizardViewModel &model, QList<Agent> agents, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_agents(std::move(agents))
{
    setObjectName(QStringLiteral("nameStep"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);

    auto *heading = new QLabel(tr("セッションの名前を付けましょう"), this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setFont(WizardLook::font(font(), 13, QFont::DemiBold));
    stack->addWidget(heading);

    auto block = [this, stack](const QString &caption, QWidget *field) {
        auto *column = new QVBoxLayout;
        column->setSpacing(8);
        QLabel *label = WizardLook::label(caption, 13, QFont::Normal, ColorToken::SecondaryText, this);
        m_captions.append(label);
        column->addWidget(label);
        column->addWidget(field);
        stack->addLayout(column);
    };

    m_title = new QLineEdit(m_model.title(), this);
    m_title->setObjectName(QStringLiteral("titleField"));
    m_title->setPlaceholderText(tr("タイトルを入力（省略可）"));
    block(tr("セッションタイトル"), m_title);

    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("descriptionEditor"));
    m_description->setPlaceholderText(tr("説明を入力（省略可）"));
    // The text is set before textChanged is connected below, so this first fill is not written
    // back to the model.
    m_description->setPlainText(m_model.sessionDescription());
    m_description->setTabChangesFocus(true);
    // The filter only watches for resizes, because a new width changes how many lines the text
    // wraps to.
    m_description->installEventFilter(this);
    block(tr("説明"), m_description);

    m_reviewBox = new QWidget(this);
    m_reviewBox->setObjectName(QStringLiteral("reviewBox"));
    m_reviewBox->setAttribute(Qt::WA_StyledBackground);
    auto *rows = new QVBoxLayout(m_reviewBox);
    rows->setContentsMargins(10, 10, 10, 10);
    rows->setSpacing(4);
    // These names follow the order of the Row enum, since int(row) indexes m_rows, m_symbols and
    // m_texts in step.
    const QStringList names {QStringLiteral("purposeRow"), QStringLiteral("agentsRow"),
        QStringLiteral("facilitatorRow"), QStringLiteral("styleRow")};
    for (const QString &name : names) {
        auto *row = new QWidget(m_reviewBox);
        row->setObjectName(name);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto *symbol = new QLabel(row);
        symbol->setFixedSize(11, 11);
        auto *text = WizardLook::label(QString(), 12, QFont::Normal, ColorToken::Text, row);
        text->setWordWrap(true);
        line->addWidget(symbol, 0, Qt::AlignTop);
        line->addWidget(text, 1);
        rows->addWidget(row);
        m_rows.append(row);
        m_symbols.append(symbol);
        m_texts.append(text);
    }
    block(tr("設定の確認"), m_reviewBox);
    stack->addStretch(1);

    // textEdited fires only for typing, so when refresh() puts the model's title back here, it is
    // not written to the model again.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.setTitle(text); });
    // textChanged also fires for setPlainText(), so a text replaced by refresh() is sent back to
    // the model unchanged.
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        m_model.setSessionDescription(m_description->toPlainText());
        fitDescription();
    });
    fitDescription();
    restyle();
    refresh();
}

QLabel *WizardNameStep::reviewText(Row row) const
{
    // isHidden() reads the row's own flag, so the answer holds even while the step itself is off
    // screen.
    return m_rows.at(int(row))->isHidden() ? nullptr : m_texts.at(int(row));
}

QLabel *WizardNameStep::reviewSymbol(Row row) const
{
    return m_rows.at(int(row))->isHidden() ? nullptr : m_symbols.at(int(row));
}

void WizardNameStep::setRow(Row row, bool shown, const QString &symbol, const QString &text)
{
    m_rows.at(int(row))->setVisible(shown);
    if (!shown)
        return;
    WizardLook::setSymbol(m_symbols.at(int(row)), symbol, 11, ThemeColors::current(ColorToken::Accent));
    m_texts.at(int(row))->setText(text);
}

void WizardNameStep::refresh()
{
    // A value is written only when it differs, so a field that already matches keeps its cursor
    // and selection.
    if (m_title->text() != m_model.title())
        m_title->setText(m_model.title());
    if (m_description->toPlainText() != m_model.sessionDescription())
        m_description->setPlainText(m_model.sessionDescription());

    const SessionPurpose purpose = m_model.selectedPurpose();
    setRow(Row::Purpose, true, purpose.icon(), tr("タイプ: ") + purpose.displayName());

    QStringList names;
    const Agent *facilitator = nullptr;
    // Names follow the order of the agent list, not the order of selection. The facilitator is the
    // first listed agent with a matching id, and an id with no listed agent hides that row. With
    // no agent selected, the agents row still shows its prefix.
    for (const Agent &agent : std::as_const(m_agents)) {
        if (m_model.selectedAgentIds().contains(agent.id))
            names.append(agent.name);
        if (!facilitator && m_model.facilitatorId() == agent.id)
            facilitator = &agent;
    }
    setRow(Row::Agents, true, QStringLiteral("person.2"),
        tr("エージェント: ") + names.join(QStringLiteral("、")));
    // At most two lines of names; the rest is cut off.
    QLabel *agentsText = m_texts.at(int(Row::Agents));
    agentsText->setMaximumHeight(agentsText->fontMetrics().lineSpacing() * 2);
    setRow(Row::Facilitator, facilitator != nullptr, QStringLiteral("crown"),
        facilitator ? tr("ファシリテーター: ") + facilitator->name : QString());

    // The style row appears only when the overrides equal a known preset, so any hand-edited
    // combination hides it.
    const auto presetId = SessionSettingsPresets::matchingPresetId(m_model.settingsOverrides());
    const auto preset = presetId ? SessionSettingsPresets::find(*presetId) : std::nullopt;
    setRow(Row::Style, preset.has_value(), preset ? preset->icon : QString(),
        preset ? tr("スタイル: ") + preset->label : QString());
}

int WizardNameStep::descriptionHeight(int lines) const
{
    // Sums the line heights, the document margin on both sides, the top and bottom contents
    // margins and two more pixels. For 2 lines at 16 px spacing, a document margin of 4 and
    // contents margins of 1: 32 + 8 + 2 + 2 = 44.
    const QMargins margins = m_description->contentsMargins();
    return lines * m_description->fontMetrics().lineSpacing()
        + 2 * int(m_description->document()->documentMargin()) + margins.top() + margins.bottom() + 2;
}

void WizardNameStep::fitDescription()
{
    // Counts wrapped lines per text block, and a block with no layout or no lines yet counts as
    // one. Two one-line blocks and one block wrapping to three give 5, clamped to 4; an empty
    // document gives 1, clamped to 2.
    int lines = 0;
    for (QTextBlock block = m_description->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    m_description->setFixedHeight(descriptionHeight(std::clamp(lines, kMinLines, kMaxLines)));
}

bool WizardNameStep::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_description && event->type() == QEvent::Resize)
        fitDescription();
    return QWidget::eventFilter(watched, event);
}

void WizardNameStep::changeEvent(QEvent *event)
{
    if (ThemeColors::isSchemeChange(this, event)) {
        // restyle() runs first, then refresh() redraws the row symbols, because setRow() reads
        // their accent colour afresh each time.
        restyle();
        refresh();
    }
    QWidget::changeEvent(event);
}

void WizardNameStep::restyle()
{
    m_reviewBox->setStyleSheet(QStringLiteral("QWidget#reviewBox { background: %1; border-radius: 8px; }")
                                   .arg(WizardLook::css(WizardLook::color(ColorToken::SecondaryText, 0.04))));
    for (QLabel *caption : std::as_const(m_captions))
        WizardLook::setLabelColor(caption, ThemeColors::current(ColorToken::SecondaryText));
    for (QLabel *text : std::as_const(m_texts))
        WizardLook::setLabelColor(text, ThemeColors::current(ColorToken::Text));
}
