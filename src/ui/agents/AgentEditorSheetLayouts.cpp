// The two layouts of the agent editor sheet and their blocks.
#include "common/Detach.h"
#include "common/Logging.h"
#include "model/AgentAvatar.h"
#include "ui/agents/AgentEditorSheet.h"
#include "ui/agents/AgentListViewModel.h"
#include "ui/agents/AgentOptionsView.h"
#include "ui/agents/AvatarView.h"
#include "ui/agents/ConnectorPickerBox.h"
#include "ui/agents/ModelRowView.h"
#include "ui/agents/TraitDisplayView.h"
#include "ui/agents/TraitPickerRow.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemeColors.h"
#include "ui/common/ViewParts.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Declares the log category defined in the sheet's main file, so tests started from these blocks
// log under the same name.
COLLOQUIN_DECLARE_LOG(lcAgentEditorSheet)

namespace {

// A plain-text label with a fixed pixel size and a theme colour read once at creation; text that
// looks like markup is shown as is.
QLabel *label(const QString &text, int pixelSize, ColorToken token, QWidget *parent)
{
    auto *result = new QLabel(parent);
    result->setTextFormat(Qt::PlainText);
    result->setText(text);
    QFont font = result->font();
    font.setPixelSize(pixelSize);
    result->setFont(font);
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, ThemeColors::current(token));
    result->setPalette(palette);
    return result;
}

// A block's caption: subheadline size in the secondary colour.
QLabel *caption(const QString &text, QWidget *parent)
{
    QLabel *result = label(text, 13, ColorToken::SecondaryText, parent);
    result->setObjectName(QStringLiteral("caption"));
    return result;
}

// A zero-margin column installed on owner; callers add margins where they want them.
QVBoxLayout *column(QWidget *owner, int spacing)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A line edit that shows a text field of the editor and writes every edit back.
QLineEdit *boundField(AgentEditorViewModel &model, const QString &(AgentEditorViewModel::*read)() const,
    void (AgentEditorViewModel::*write)(const QString &), void (AgentEditorViewModel::*changed)(),
    QWidget *parent)
{
    // The field starts with the current value read through the member pointer.
    auto *field = new QLineEdit((model.*read)(), parent);
    // textEdited fires only on user edits, not on setText, so writing the model's value back below
    // cannot loop.
    QObject::connect(field, &QLineEdit::textEdited, &model,
        [&model, write](const QString &text) { (model.*write)(text); });
    // The reverse path: a change from elsewhere, such as a preset or a load, updates the field.
    // The comparison first avoids resetting the cursor while the user types. The field is the
    // context, so the connection ends with it.
    QObject::connect(&model, changed, field, [field, &model, read] {
        if (field->text() != (model.*read)())
            field->setText((model.*read)());
    });
    return field;
}

} // namespace

QWidget *AgentEditorSheet::buildEditLayout()
{
    // Parentless until rebuildForm hands it to the scroll area, which takes ownership.
    auto *form = new QWidget;
    QVBoxLayout *stack = column(form, 16);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->addWidget(identityHeader(form));
    stack->addWidget(introductionBlock(form));

    // Traits are shown read-only here; each traitsChanged replaces the whole set.
    auto *traits = new TraitDisplayView(m_editor->traits(), form);
    traits->setObjectName(QStringLiteral("traitDisplay"));
    connect(m_editor, &AgentEditorViewModel::traitsChanged, traits,
        [this, traits] { traits->setTraits(m_editor->traits()); });
    stack->addWidget(traits);

    auto *connectorRow = new QHBoxLayout;
    connectorRow->setSpacing(8);
    QLabel *connectorCaption = caption(tr("Connector"), form);
    connectorRow->addWidget(connectorCaption);
    // The connector picker is bound to the working copy and to the list's connectors.
    connectorRow->addWidget(new ConnectorPickerBox(*m_editor, m_list, form), 1);
    stack->addLayout(connectorRow);

    auto *model = new ModelRowView(*m_editor, form);
    // In this layout the model row alone is the section that followConnector hides.
    m_modelSection = model;
    // Both pickers start at one edge, whatever the captions' lengths in the language shown.
    const int captionWidth
        = std::max(connectorCaption->sizeHint().width(), model->caption()->sizeHint().width());
    // For example, captions 70 and 52 pixels wide both become 70, so both pickers start at the
    // same x.
    connectorCaption->setFixedWidth(captionWidth);
    model->caption()->setFixedWidth(captionWidth);
    stack->addWidget(model);
    // The options block in its edit form.
    stack->addWidget(new AgentOptionsView(*m_editor, AgentOptionsView::Form::edit, form));
    // The trailing stretch keeps the blocks packed at the top when the form is shorter than the
    // viewport.
    stack->addStretch(1);
    return form;
}

QWidget *AgentEditorSheet::buildNewAgentLayout()
{
    // Parentless like the edit form; the scroll area owns it after rebuildForm.
    auto *form = new QWidget;
    QVBoxLayout *stack = column(form, 16);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->addWidget(presetsBlock(form));

    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(12);
    auto *nameColumn = new QWidget(form);
    // The name field is bound both ways; nameChanged also reaches updateSaveButton in the sheet.
    QVBoxLayout *names = column(nameColumn, 4);
    names->addWidget(caption(tr("Name"), nameColumn));
    QLineEdit *name = boundField(*m_editor, &AgentEditorViewModel::name, &AgentEditorViewModel::setName,
        &AgentEditorViewModel::nameChanged, nameColumn);
    name->setObjectName(QStringLiteral("nameField"));
    name->setPlaceholderText(tr("Agent name"));
    names->addWidget(name);
    nameRow->addWidget(nameColumn, 1);
    auto *connectorColumn = new QWidget(form);
    // The connector column is fixed at 160 pixels; the name column takes the remaining width with
    // stretch 1.
    connectorColumn->setFixedWidth(160);
    QVBoxLayout *connectors = column(connectorColumn, 4);
    connectors->addWidget(caption(tr("Connector"), connectorColumn));
    connectors->addWidget(new ConnectorPickerBox(*m_editor, m_list, connectorColumn));
    // The manage button exists only when a set-up presenter was supplied.
    if (m_manageConnectors) {
        auto *manage = new QToolButton(connectorColumn);
        manage->setObjectName(QStringLiteral("manageConnectorsButton"));
        manage->setText(tr("コネクタを管理"));
        manage->setIcon(Icons::icon(QStringLiteral("slider.horizontal.3"), ColorToken::SecondaryText));
        manage->setIconSize(QSize(12, 12));
        manage->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        manage->setAutoRaise(true);
        QFont small = manage->font();
        small.setPixelSize(11);
        manage->setFont(small);
        QPalette secondary = manage->palette();
        secondary.setColor(QPalette::ButtonText, ThemeColors::current(ColorToken::SecondaryText));
        manage->setPalette(secondary);
        // The picker shows added, changed or removed connectors once the set-up is closed.
        connect(manage, &QToolButton::clicked, this, [this] {
            // A set-up already on screen is not opened twice; the QPointer turns null once that
            // dialog is deleted.
            if (m_connectorSetup && m_connectorSetup->isVisible())
                return;
            // The closing callback may run after the sheet was deleted, so it goes through a
            // QPointer rather than this.
            QPointer<AgentEditorSheet> self(this);
            m_connectorSetup = m_manageConnectors(this, [self] {
                if (self)
                    self->m_list.loadAgents();
            });
        });
        connectors->addWidget(manage, 0, Qt::AlignLeft);
    }
    nameRow->addWidget(connectorColumn);
    stack->addLayout(nameRow);

    auto *modelSection = new QWidget(form);
    modelSection->setObjectName(QStringLiteral("modelSection"));
    // The model row and the connection test share one section, so followConnector hides both
    // together.
    QVBoxLayout *modelStack = column(modelSection, 16);
    modelStack->addWidget(new ModelRowView(*m_editor, modelSection));
    modelStack->addWidget(connectionTestBlock(modelSection));
    m_modelSection = modelSection;
    stack->addWidget(modelSection);

    auto *personaNameBlock = new QWidget(form);
    QVBoxLayout *personaNames = column(personaNameBlock, 4);
    personaNames->addWidget(caption(tr("ペルソナ名"), personaNameBlock));
    QLineEdit *personaName = boundField(*m_editor, &AgentEditorViewModel::personaName,
        &AgentEditorViewModel::setPersonaName, &AgentEditorViewModel::personaNameChanged, personaNameBlock);
    personaName->setObjectName(QStringLiteral("personaNameField"));
    personaName->setPlaceholderText(tr("例: テックリード、デザイナー"));
    // A 12-pixel font shared by the persona name field and the persona text.
    QFont twelve = personaName->font();
    twelve.setPixelSize(12);
    personaName->setFont(twelve);
    personaNames->addWidget(personaName);
    stack->addWidget(personaNameBlock);

    auto *personaBlock = new QWidget(form);
    QVBoxLayout *personas = column(personaBlock, 4);
    personas->addWidget(caption(tr("Persona"), personaBlock));
    // The persona text is bound by hand, because boundField handles only QLineEdit.
    auto *persona = new QPlainTextEdit(m_editor->persona(), personaBlock);
    persona->setObjectName(QStringLiteral("personaEditor"));
    persona->setFont(twelve);
    persona->setFixedHeight(60);
    // Tab moves focus instead of inserting a tab character.
    persona->setTabChangesFocus(true);
    persona->setStyleSheet(
        QStringLiteral("QPlainTextEdit#personaEditor { border: 1px solid %1; border-radius: 4px; }")
            .arg(ViewParts::styleColor(ThemeColors::current(ColorToken::SecondaryText), 0.3)));
    // textChanged also fires on setPlainText, so programmatic updates write back as well. The
    // comparison in the reverse connection then finds equal text and stops the round trip.
    connect(persona, &QPlainTextEdit::textChanged, m_editor,
        [this, persona] { m_editor->setPersona(persona->toPlainText()); });
    connect(m_editor, &AgentEditorViewModel::personaChanged, persona, [this, persona] {
        if (persona->toPlainText() != m_editor->persona())
            persona->setPlainText(m_editor->persona());
    });
    personas->addWidget(persona);
    stack->addWidget(personaBlock);

    auto *traitsBlock = new QWidget(form);
    traitsBlock->setObjectName(QStringLiteral("traitsBlock"));
    QVBoxLayout *traits = column(traitsBlock, 8);
    traits->addWidget(caption(tr("スタイル"), traitsBlock));
    // One picker row per trait, each bound to the working copy.
    TraitPickerRow::addBoundRows(traits, *m_editor, traitsBlock);
    stack->addWidget(traitsBlock);

    stack->addWidget(avatarBlock(form));
    stack->addWidget(new AgentOptionsView(*m_editor, AgentOptionsView::Form::newAgent, form));
    stack->addStretch(1);
    return form;
}

QWidget *AgentEditorSheet::presetsBlock(QWidget *parent)
{
    auto *block = new QWidget(parent);
    QVBoxLayout *stack = column(block, 6);
    stack->addWidget(caption(tr("Presets"), block));
    auto *button = new QToolButton(block);
    // openPresetPopover finds this button by this object name to anchor the popover.
    button->setObjectName(QStringLiteral("presetButton"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(Icons::icon(QStringLiteral("person.crop.rectangle.stack")));
    button->setIconSize(QSize(14, 14));
    button->setText(tr("プリセットから選択..."));
    QFont font = button->font();
    font.setPixelSize(11);
    button->setFont(font);
    button->setStyleSheet(
        QStringLiteral("QToolButton#presetButton { padding: 6px 10px; border: none;"
                       " border-radius: 6px; background: %1; }")
            .arg(ViewParts::styleColor(ThemeColors::current(ColorToken::SecondaryText), 0.12)));
    // Opens the preset popover, or leaves an already visible one as it is.
    connect(button, &QToolButton::clicked, this, &AgentEditorSheet::openPresetPopover);
    stack->addWidget(button, 0, Qt::AlignLeft);
    return block;
}

QWidget *AgentEditorSheet::identityHeader(QWidget *parent)
{
    auto *header = new QWidget(parent);
    header->setObjectName(QStringLiteral("identityHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    auto *avatarColumn = new QVBoxLayout;
    avatarColumn->setSpacing(6);
    // A 64-pixel avatar; it and the labels beside it are refreshed by show below.
    auto *avatar = new AvatarView(m_editor->avatar(), 64, header);
    avatar->setObjectName(QStringLiteral("headerAvatar"));
    avatarColumn->addWidget(avatar, 0, Qt::AlignHCenter);
    auto *change = new QToolButton(header);
    change->setObjectName(QStringLiteral("changeAvatarButton"));
    change->setAutoRaise(true);
    change->setText(tr("変更"));
    QFont captionFont = change->font();
    captionFont.setPixelSize(11);
    change->setFont(captionFont);
    change->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; }").arg(ThemeColors::current(ColorToken::Accent).name()));
    // Opens the avatar picker over the working copy's avatar.
    connect(change, &QToolButton::clicked, this, &AgentEditorSheet::openAvatarPicker);
    avatarColumn->addWidget(change, 0, Qt::AlignHCenter);
    avatarColumn->addStretch(1);
    row->addLayout(avatarColumn);

    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    QLabel *name = label(m_editor->name(), 15, ColorToken::Text, header);
    name->setObjectName(QStringLiteral("headerName"));
    QFont headline = name->font();
    headline.setWeight(QFont::DemiBold);
    name->setFont(headline);
    names->addWidget(name);
    // Long names wrap: the form never grows wider than the sheet (its rows would run under the
    // edge).
    name->setWordWrap(true);
    QLabel *persona = label(QString(), 13, ColorToken::SecondaryText, header);
    persona->setObjectName(QStringLiteral("headerPersona"));
    persona->setWordWrap(true);
    names->addWidget(persona);
    names->addStretch(1);
    row->addLayout(names, 1);

    // One refresh for the avatar, the name and the persona line. The persona line reads like
    // "(Designer)" and is hidden when the display name is empty.
    const auto show = [this, avatar, name, persona] {
        avatar->setAvatar(m_editor->avatar());
        name->setText(m_editor->name());
        const QString display = m_editor->personaDisplayName();
        persona->setText(QStringLiteral("(") + display + QStringLiteral(")"));
        persona->setVisible(!display.isEmpty());
    };
    // Run once now so the header starts filled, then on each listed signal; the header is the
    // context, so these connections end with the form.
    show();
    for (auto signal : {&AgentEditorViewModel::avatarChanged, &AgentEditorViewModel::nameChanged,
             &AgentEditorViewModel::presetIdChanged, &AgentEditorViewModel::personaNameChanged})
        connect(m_editor, signal, header, show);
    return header;
}

QWidget *AgentEditorSheet::introductionBlock(QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("introductionBlock"));
    QVBoxLayout *stack = column(block, 4);
    stack->addWidget(caption(tr("Self-Introduction"), block));
    QLabel *text = label(QString(), 12, ColorToken::SecondaryText, block);
    text->setObjectName(QStringLiteral("introductionText"));
    text->setWordWrap(true);
    text->setStyleSheet(
        QStringLiteral("QLabel#introductionText { padding: 8px; border-radius: 6px; background: %1; }")
            .arg(ViewParts::styleColor(ThemeColors::current(ColorToken::SecondaryText), 0.06)));
    stack->addWidget(text);
    // The text is set either way, but the block is hidden when the introduction is missing or
    // empty.
    const auto show = [this, block, text] {
        const std::optional<QString> introduction = m_editor->introduction();
        text->setText(introduction.value_or(QString()));
        block->setVisible(introduction && !introduction->isEmpty());
    };
    show();
    // The block is the context, so the connection ends with the form.
    connect(m_editor, &AgentEditorViewModel::introductionChanged, block, show);
    return block;
}

QWidget *AgentEditorSheet::connectionTestBlock(QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("connectionTestBlock"));
    QVBoxLayout *stack = column(block, 6);

    auto *testRow = new QHBoxLayout;
    testRow->setSpacing(8);
    auto *button = new QToolButton(block);
    button->setObjectName(QStringLiteral("testButton"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setText(tr("テスト接続"));
    // A 9-pixel icon; show swaps it for a blank of the same size while a test runs.
    button->setIconSize(QSize(9, 9));
    QFont captionFont = button->font();
    captionFont.setPixelSize(11);
    button->setFont(captionFont);
    testRow->addWidget(button);
    // Nothing in the row moves when a test starts or ends: the indicator, the result and the
    // note below keep their places while hidden, and everything stands at the left.
    const auto keepPlace = [](QWidget *widget) {
        QSizePolicy policy = widget->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        widget->setSizePolicy(policy);
    };
    // A 0..0 range gives a busy animation while a test runs; its place is kept when hidden.
    auto *testing = new QProgressBar(block);
    testing->setObjectName(QStringLiteral("testingIndicator"));
    testing->setRange(0, 0);
    testing->setTextVisible(false);
    testing->setFixedSize(32, 8);
    keepPlace(testing);
    testRow->addWidget(testing);

    auto *result = new QWidget(block);
    result->setObjectName(QStringLiteral("testResult"));
    auto *resultRow = new QHBoxLayout(result);
    resultRow->setContentsMargins(0, 0, 0, 0);
    resultRow->setSpacing(4);
    auto *mark = new QLabel(result);
    mark->setObjectName(QStringLiteral("testResultMark"));
    resultRow->addWidget(mark, 0, Qt::AlignVCenter);
    // Success output in a 10-pixel fixed-width font, elided to 220 pixels in show.
    QLabel *output = label(QString(), 10, ColorToken::Text, result);
    output->setObjectName(QStringLiteral("testOutput"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(10);
    output->setFont(mono);
    output->setMaximumWidth(220);
    resultRow->addWidget(output);
    QLabel *time = label(QString(), 10, ColorToken::SecondaryText, result);
    time->setObjectName(QStringLiteral("testTime"));
    resultRow->addWidget(time);
    QLabel *error = label(QString(), 10, ColorToken::Red, result);
    error->setObjectName(QStringLiteral("testError"));
    error->setWordWrap(true);
    // Two line heights plus 2 pixels, for example a 13-pixel line spacing gives 28.
    const int twoLines = QFontMetrics(error->font()).lineSpacing() * 2 + 2;
    error->setMaximumHeight(twoLines);
    resultRow->addWidget(error, 1);
    resultRow->addStretch(0);
    // As tall as a failure's two lines whatever it shows, and there while hidden.
    result->setMinimumHeight(twoLines);
    keepPlace(result);
    testRow->addWidget(result, 1);
    stack->addLayout(testRow);

    // A note that show keeps visible until a test has succeeded.
    QLabel *gate
        = label(tr("保存するにはテスト接続を成功させてください"), 10, ColorToken::SecondaryText, block);
    gate->setObjectName(QStringLiteral("saveGateNote"));
    keepPlace(gate);
    stack->addWidget(gate);

    // A click starts a detached test only when none is running and a connector is set; show
    // enables the button by the same rule.
    connect(button, &QToolButton::clicked, this, [this] {
        if (!m_editor->isTesting() && !m_editor->connector().isEmpty())
            detach(m_editor->testConnection(), lcAgentEditorSheet(), QStringLiteral("Testing a connection"));
    });
    const auto show = [this, button, testing, result, mark, output, time, error, gate] {
        const bool running = m_editor->isTesting();
        button->setEnabled(!running && !m_editor->connector().isEmpty());
        // An empty icon of the same size while the indicator turns: the button keeps its width.
        QPixmap blank(QSize(9, 9) * devicePixelRatioF());
        // The blank is sized in device pixels, for example 18 by 18 at a ratio of 2, and filled
        // transparent.
        blank.fill(Qt::transparent);
        button->setIcon(running ? QIcon(blank) : Icons::icon(QStringLiteral("play.fill")));
        testing->setVisible(running);
        const std::optional<AgentTestResult> &outcome = m_editor->testResult();
        result->setVisible(outcome.has_value());
        // The note shows with no result or with a failure, and hides only after a success.
        gate->setVisible(!outcome || !outcome->success);
        // Without a result, the mark, output and error keep their last values but stay hidden with
        // the result row.
        if (!outcome)
            return;
        const bool success = outcome->success;
        mark->setPixmap(Icons::icon(
            success ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill"),
            success ? ColorToken::Green : ColorToken::Red)
                            .pixmap(QSize(12, 12), devicePixelRatioF()));
        // A success shows the output and the time; a failure shows only the error.
        output->setVisible(success);
        time->setVisible(success);
        error->setVisible(!success);
        if (success) {
            // The output is collapsed to single-spaced text and elided at 220 pixels; the tooltip
            // keeps it whole.
            output->setText(
                QFontMetrics(output->font()).elidedText(outcome->output.simplified(), Qt::ElideRight, 220));
            output->setToolTip(outcome->output);
            // The time reads, for example, "(350ms)".
            time->setText(QStringLiteral("(") + QString::number(outcome->timeMs) + QStringLiteral("ms)"));
        } else {
            error->setText(outcome->error);
            error->setToolTip(outcome->error);
        }
    };
    show();
    // connectorChanged is included because the button's enabled state depends on the connector.
    for (auto signal : {&AgentEditorViewModel::isTestingChanged, &AgentEditorViewModel::testResultChanged,
             &AgentEditorViewModel::connectorChanged})
        connect(m_editor, signal, block, show);
    return block;
}

QWidget *AgentEditorSheet::avatarBlock(QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("avatarBlock"));
    QVBoxLayout *stack = column(block, 8);
    stack->addWidget(caption(tr("Avatar"), block));
    // A 64-pixel preview of the working copy's avatar, updated by show.
    auto *preview = new AvatarView(m_editor->avatar(), 64, block);
    preview->setObjectName(QStringLiteral("avatarPreview"));
    stack->addWidget(preview);

    auto *gridHolder = new QWidget(block);
    auto *grid = new QGridLayout(gridHolder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    QList<QToolButton *> cells;
    const QList<AgentAvatar::Preset> &presets = AgentAvatar::presets();
    QColor blue = ThemeColors::current(ColorToken::Blue);
    const QString cellStyle
        = QStringLiteral("QToolButton#avatarCell { border: none; border-radius: 8px; padding: 4px;"
                         " background: transparent; }"
                         "QToolButton#avatarCell:checked { background: %1; }")
              .arg(ViewParts::styleColor(blue, 0.2));
    for (int i = 0; i < presets.size(); ++i) {
        const AgentAvatar::Preset &entry = presets.at(i);
        auto *cell = new QToolButton(gridHolder);
        cell->setObjectName(QStringLiteral("avatarCell"));
        // The presetId property links each cell back to its preset, so show can check the right
        // cell.
        cell->setProperty("presetId", entry.name);
        cell->setCheckable(true);
        cell->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

        cell->setIconSize(QSize(44, 44));
        QIcon icon;
        // Rendered at 88 pixels for a 44-pixel icon, so it stays sharp at a device pixel ratio of
        // 2.
        icon.addPixmap(QPixmap::fromImage(AvatarView::render(AgentAvatar::preset(entry.name), 88)));
        cell->setIcon(icon);
        cell->setText(entry.label);
        QFont font = cell->font();
        font.setPixelSize(10);
        cell->setFont(font);
        cell->setStyleSheet(cellStyle);
        // 56 wide, wider where a name would otherwise be cut ("エイリアン").
        cell->setFixedWidth(qMax(56, QFontMetrics(font).horizontalAdvance(entry.label) + 14));
        // A click replaces the working copy's avatar with that preset, looked up by name.
        connect(cell, &QToolButton::clicked, this,
            [this, name = entry.name] { m_editor->setAvatar(AgentAvatar::preset(name)); });
        // A click toggles the cell itself; the chosen cell stays the selected one.
        connect(cell, &QToolButton::clicked, cell, [cell] { cell->setChecked(true); });
        // Cells fill six columns row by row: index 6, the seventh preset, starts row 1 at column
        // 0.
        grid->addWidget(cell, i / 6, i % 6);
        cells << cell;
    }
    stack->addWidget(gridHolder, 0, Qt::AlignLeft);
    // Opens the file dialog and the checked import in the sheet.
    auto *upload = new QPushButton(tr("画像をアップロード..."), block);
    upload->setObjectName(QStringLiteral("uploadAvatarButton"));
    connect(upload, &QPushButton::clicked, this, &AgentEditorSheet::chooseAvatarImage);
    stack->addWidget(upload, 0, Qt::AlignLeft);

    // Checks each cell whose presetId equals the current preset avatar's source value; a
    // non-preset avatar leaves every cell unchecked.
    const auto show = [this, preview, cells] {
        const AgentAvatar avatar = m_editor->avatar();
        preview->setAvatar(avatar);
        for (QToolButton *cell : cells)
            cell->setChecked(
                avatar.isPreset() && avatar.source().value == cell->property("presetId").toString());
    };
    show();
    // Any avatar change, from a cell, the upload or a preset, updates the preview and the checked
    // cell.
    connect(m_editor, &AgentEditorViewModel::avatarChanged, block, show);
    return block;
}
