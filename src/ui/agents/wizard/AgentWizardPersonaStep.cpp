/*
 * Builds the persona step: a title with the agent's name, a sideways strip of category chips, then
 * either a two-column grid of preset cards or the custom form, and then the trait rows. Chip and
 * card taps go to the view state (tapCategory, tapCustomChip, tapPresetCard), and the text fields
 * write to the view model. Signals from the view model and the state come back through
 * refreshTexts (the title and field texts) and refreshSelection (grid or form, card highlight,
 * chip style and scroll). AgentWizardPresetCard draws itself: a rounded box, a one-line elided
 * label and at most two wrapped description lines.
 */
#include "ui/agents/wizard/AgentWizardPersonaStep.h"

#include "model/PersonaPresets.h"
#include "ui/agents/TraitPickerRow.h"
#include "ui/agents/wizard/AgentCreationWizardViewModel.h"
#include "ui/agents/wizard/AgentCreationWizardViewState.h"
#include "ui/agents/wizard/AgentWizardLook.h"
#include "ui/common/ClampedLabel.h"
#include "ui/common/ThemeColors.h"
#include "ui/common/ViewParts.h"
#include "ui/sessions/WizardLook.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// These card metrics in pixels are shared by sizeHint and paintEvent, so the height the card asks
// for matches what it draws.
constexpr int kCardPad = 8;
constexpr int kCardGap = 4;
constexpr int kLabelSize = 13;
constexpr int kDescriptionSize = 10;
constexpr int kDescriptionLines = 2;

} // namespace

AgentWizardPresetCard::AgentWizardPresetCard(TraitPreset preset, QWidget *parent)
    : QAbstractButton(parent)
    , m_preset(std::move(preset))
{
    setObjectName(QStringLiteral("presetCard"));
    // The card paints its text instead of holding labels, so the accessible name carries the label
    // and the tooltip carries the full description.
    setAccessibleName(m_preset.label);
    setToolTip(m_preset.description);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // The width expands to fill the grid column, and the height stays fixed at the size hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AgentWizardPresetCard::setSelected(bool selected)
{
    // Setting the same value again does not cause a repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize AgentWizardPresetCard::sizeHint() const
{
    const QFontMetrics label(WizardLook::font(font(), kLabelSize, QFont::DemiBold));
    const QFontMetrics description(WizardLook::font(font(), kDescriptionSize));
    // Height = 2 pads + one label line + gap + two description line spacings; for example, with a
    // label height of 17 and a line spacing of 13: 16 + 17 + 4 + 26 = 63. The width of 160 is only
    // the preferred width.
    return {160, kCardPad * 2 + label.height() + kCardGap + kDescriptionLines * description.lineSpacing()};
}

QSize AgentWizardPresetCard::minimumSizeHint() const
{
    // The minimum width of 80 lets the two columns shrink below the preferred 160, while the
    // height stays that of the size hint.
    return {80, sizeHint().height()};
}

void AgentWizardPresetCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The rect is inset by half the pen width so the stroke stays inside the widget: a selected 2
    // px border is inset by 1 px on each side.
    const qreal border = m_selected ? 2 : 1;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 10, 10);
    painter.fillPath(path,
        m_selected ? WizardLook::color(ColorToken::Accent, 0.12)
                   : WizardLook::color(ColorToken::SecondaryText, 0.05));
    painter.setPen(QPen(m_selected ? WizardLook::color(ColorToken::Accent)
                                   : WizardLook::color(ColorToken::SecondaryText, 0.15),
        border));
    painter.drawPath(path);
    // The focus ring is a dotted line drawn 3 px inside the border, so it does not hide the
    // border.
    if (hasFocus()) {
        painter.setPen(QPen(WizardLook::color(ColorToken::Accent, 0.6), 1, Qt::DotLine));
        painter.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 8, 8);
    }

    const QFont labelFont = WizardLook::font(font(), kLabelSize, QFont::DemiBold);
    const QFont descriptionFont = WizardLook::font(font(), kDescriptionSize);
    // Text runs across the card's width minus the padding on both sides.
    const int width = this->width() - 2 * kCardPad;
    const QFontMetrics labelMetrics(labelFont);
    painter.setFont(labelFont);
    painter.setPen(ThemeColors::current(ColorToken::Text));
    painter.drawText(QRect(kCardPad, kCardPad, width, labelMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, labelMetrics.elidedText(m_preset.label, Qt::ElideRight, width));
    painter.setFont(descriptionFont);
    painter.setPen(ThemeColors::current(ColorToken::SecondaryText));
    const QFontMetrics descriptionMetrics(descriptionFont);
    int y = kCardPad + labelMetrics.height() + kCardGap;
    // ClampedLabel::wrapLines splits the description for this width and line cap, and each line is
    // drawn one line spacing below the one before.
    for (const QString &line :
        ClampedLabel::wrapLines(m_preset.description, descriptionFont, width, kDescriptionLines)) {
        painter.drawText(
            QRect(kCardPad, y, width, descriptionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += descriptionMetrics.lineSpacing();
    }
}

AgentWizardPersonaStep::AgentWizardPersonaStep(
    AgentCreationWizardViewModel &wizard, AgentCreationWizardViewState &state, QWidget *parent)
    : QWidget(parent)
    , m_wizard(wizard)
    , m_state(state)
{
    setObjectName(QStringLiteral("personaStep"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    m_title = AgentWizardLook::title(this);
    stack->addWidget(m_title);

    // The strip scrolls sideways only; a plain wheel turn scrolls it too.
    m_strip = new QScrollArea(this);
    m_strip->setObjectName(QStringLiteral("categoryStrip"));
    m_strip->setFrameShape(QFrame::NoFrame);
    // Both scroll bars are hidden; the strip moves only through the wheel filter and
    // ensureWidgetVisible.
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setWidgetResizable(true);
    m_strip->viewport()->setAutoFillBackground(false);
    // The filter sits on the viewport because that is where the scroll area receives wheel events.
    m_strip->viewport()->installEventFilter(this);
    auto *chips = new QWidget(m_strip);
    chips->setObjectName(QStringLiteral("chipRow"));
    chips->setAutoFillBackground(false);
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(6);
    // The custom chip comes first and carries the custom marker as its value; each category chip
    // carries its category name.
    chipRow->addWidget(
        addChip(tr("カスタム"), QString::fromLatin1(AgentCreationWizardViewState::kCustomCategory)));
    for (const QString &category : PersonaPresets::categories())
        chipRow->addWidget(addChip(category, category));
    chipRow->addStretch(1);
    m_strip->setWidget(chips);
    // The strip's height is fixed to the chip row's height, so it never needs room to scroll up
    // and down.
    m_strip->setFixedHeight(chips->sizeHint().height());
    stack->addWidget(m_strip);

    m_grid = new QWidget(this);
    m_grid->setObjectName(QStringLiteral("presetGrid"));
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setHorizontalSpacing(8);
    m_gridLayout->setVerticalSpacing(8);
    // Both columns get equal stretch, so the two cards in a row share the width evenly.
    m_gridLayout->setColumnStretch(0, 1);
    m_gridLayout->setColumnStretch(1, 1);
    stack->addWidget(m_grid);

    m_form = new QWidget(this);
    m_form->setObjectName(QStringLiteral("customForm"));
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(6);
    m_captions.append(AgentWizardLook::caption(tr("ペルソナ名（例: ストラテジスト、デザイナー）"), m_form));
    form->addWidget(m_captions.last());
    m_personaName = new QLineEdit(m_form);
    m_personaName->setObjectName(QStringLiteral("personaNameField"));
    m_personaName->setPlaceholderText(tr("ペルソナ名を入力"));
    m_personaName->setFont(WizardLook::font(m_personaName->font(), 12));
    form->addWidget(m_personaName);
    m_captions.append(AgentWizardLook::caption(tr("ペルソナ（自由入力）"), m_form));
    form->addWidget(m_captions.last());
    m_persona = new QPlainTextEdit(m_form);
    m_persona->setObjectName(QStringLiteral("personaEditor"));
    m_persona->setFont(WizardLook::font(m_persona->font(), 12));
    m_persona->setFixedHeight(60);
    // Tab moves on to the next control instead of inserting a tab character into the persona text.
    m_persona->setTabChangesFocus(true);
    form->addWidget(m_persona);
    stack->addWidget(m_form);

    m_traits = new QWidget(this);
    m_traits->setObjectName(QStringLiteral("traitSection"));
    auto *traits = new QVBoxLayout(m_traits);
    traits->setContentsMargins(0, 0, 0, 0);
    traits->setSpacing(4);
    m_captions.append(AgentWizardLook::caption(tr("スタイル"), m_traits));
    traits->addWidget(m_captions.last());
    TraitPickerRow::addBoundRows(traits, m_wizard, m_traits);
    stack->addWidget(m_traits);

    connect(m_personaName, &QLineEdit::textEdited, &m_wizard, &AgentCreationWizardViewModel::setPersonaName);
    // QPlainTextEdit has no textEdited signal. textChanged also fires on the setPlainText in
    // refreshTexts, but that call happens only when the text differs, and the value sent back is
    // the model's own.
    connect(m_persona, &QPlainTextEdit::textChanged, this,
        [this] { m_wizard.setPersona(m_persona->toPlainText()); });
    // The title contains the agent's name, so a name change also refreshes the texts.
    connect(
        &m_wizard, &AgentCreationWizardViewModel::nameChanged, this, &AgentWizardPersonaStep::refreshTexts);
    connect(&m_wizard, &AgentCreationWizardViewModel::personaNameChanged, this,
        &AgentWizardPersonaStep::refreshTexts);
    connect(&m_wizard, &AgentCreationWizardViewModel::personaChanged, this,
        &AgentWizardPersonaStep::refreshTexts);
    connect(&m_wizard, &AgentCreationWizardViewModel::presetIdChanged, this,
        &AgentWizardPersonaStep::refreshSelection);
    connect(&m_state, &AgentCreationWizardViewState::selectedPresetCategoryChanged, this,
        &AgentWizardPersonaStep::refreshSelection);
    restyle();
    refreshTexts();
    refreshSelection();
}

QPushButton *AgentWizardPersonaStep::addChip(const QString &text, const QString &value)
{
    auto *chip = new QPushButton(text, m_strip);
    chip->setObjectName(QStringLiteral("categoryChip"));
    // The chip's value property is what restyleChips and revealSelectedChip compare against the
    // selected category.
    chip->setProperty("value", value);
    chip->setAutoDefault(false);
    chip->setFocusPolicy(Qt::TabFocus);
    chip->setCursor(Qt::PointingHandCursor);
    // The filter on each chip catches FocusIn, so a chip reached with Tab is scrolled into view.
    chip->installEventFilter(this);
    const bool custom = value == QLatin1String(AgentCreationWizardViewState::kCustomCategory);
    connect(chip, &QPushButton::clicked, this, [this, custom, value] {
        if (custom)
            tapCustomChip();
        else
            m_state.tapCategory(value);
    });
    m_chips.append(chip);
    return chip;
}

void AgentWizardPersonaStep::tapCustomChip()
{
    m_state.tapCustomChip();
    // The persona name takes the focus a moment later, its whole text selected so that typing
    // replaces it; only while the field still has the focus by then.
    QPointer<QLineEdit> field = m_personaName;
    // The QPointer empties if the field is deleted, and passing this as the timer context drops
    // the call if the step itself is destroyed first.
    QTimer::singleShot(100, this, [this, field] {
        if (!field)
            return;
        field->setFocus(Qt::OtherFocusReason);
        // The text is selected only if the field still has the focus after the second delay; if
        // the focus has moved on, nothing is selected.
        QTimer::singleShot(50, this, [field] {
            if (field && field->hasFocus())
                field->selectAll();
        });
    });
}

void AgentWizardPersonaStep::refreshTexts()
{
    // The title is rebuilt on every call, so it always shows the current name.
    m_title->setText(tr("「%1」のペルソナを選択").arg(m_wizard.name()));
    // Each field is compared before it is written, so text being typed is not replaced and the
    // cursor does not jump.
    if (m_personaName->text() != m_wizard.personaName())
        m_personaName->setText(m_wizard.personaName());
    if (m_persona->toPlainText() != m_wizard.persona())
        m_persona->setPlainText(m_wizard.persona());
}

void AgentWizardPersonaStep::refreshSelection()
{
    const bool custom = m_state.isCustomCategorySelected();
    m_grid->setVisible(!custom);
    m_form->setVisible(custom);
    // The grid is rebuilt only when the selected category differs from the one it was built for;
    // while the custom form is shown, the grid is left as it is.
    if (!custom && m_gridCategory != m_state.selectedPresetCategory())
        rebuildGrid();
    const std::optional<QString> presetId = m_wizard.presetId();
    // A card is highlighted only when presetId holds exactly its id; an empty presetId matches no
    // card.
    for (AgentWizardPresetCard *card : m_cards)
        card->setSelected(presetId == card->preset().id);
    restyleChips();
    revealSelectedChip();
}

void AgentWizardPersonaStep::revealSelectedChip()
{
    // Only once the strip has its width; scrolled before, it would stay scrolled too far.
    if (!m_strip->isVisible())
        return;
    for (QPushButton *chip : m_chips) {
        // The loop does not stop at the first match; every chip whose value matches is scrolled
        // into view, with a 16 px side margin.
        if (chip->property("value").toString() == m_state.selectedPresetCategory())
            m_strip->ensureWidgetVisible(chip, 16, 0);
    }
}

void AgentWizardPersonaStep::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // After the layout has given the strip its width.
    QTimer::singleShot(0, this, &AgentWizardPersonaStep::revealSelectedChip);
}

void AgentWizardPersonaStep::rebuildGrid()
{
    m_gridCategory = m_state.selectedPresetCategory();
    // The old cards are deleted straight away, which also removes them from the layout and ends
    // their click connections.
    qDeleteAll(m_cards);
    m_cards.clear();
    const QList<TraitPreset> presets = m_state.shownPresets();
    for (qsizetype i = 0; i < presets.size(); ++i) {
        auto *card = new AgentWizardPresetCard(presets.at(i), m_grid);
        // Preset i goes to row i/2, column i%2: for example, the fifth preset (i = 4) goes to row
        // 2, column 0.
        m_gridLayout->addWidget(card, int(i / 2), int(i % 2));
        connect(card, &QAbstractButton::clicked, this,
            [this, preset = presets.at(i)] { m_state.tapPresetCard(preset); });
        m_cards.append(card);
    }
}

bool AgentWizardPersonaStep::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_strip->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint delta = wheel->angleDelta();
        QScrollBar *bar = m_strip->horizontalScrollBar();
        // The larger of the two wheel axes is used, halved and subtracted: a plain vertical notch
        // of 120 moves the strip 60 px to the left.
        bar->setValue(bar->value() - (qAbs(delta.x()) > qAbs(delta.y()) ? delta.x() : delta.y()) / 2);
        // The wheel event is consumed, so the viewport never scrolls it a second time.
        return true;
    }
    // A chip reached with Tab comes into view.
    if (event->type() == QEvent::FocusIn) {
        // Only chips from this strip are handled; other focus events pass through untouched.
        if (auto *chip = qobject_cast<QPushButton *>(watched); chip && m_chips.contains(chip))
            m_strip->ensureWidgetVisible(chip, 16, 0);
    }
    return QWidget::eventFilter(watched, event);
}

void AgentWizardPersonaStep::changeEvent(QEvent *event)
{
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
    QWidget::changeEvent(event);
}

void AgentWizardPersonaStep::restyle()
{
    WizardLook::setLabelColor(m_title, ThemeColors::current(ColorToken::Text));
    for (QLabel *caption : m_captions)
        WizardLook::setLabelColor(caption, ThemeColors::current(ColorToken::SecondaryText));
    // The border is applied through a style sheet that selects the editor by its object name, so
    // it does not affect other widgets.
    m_persona->setStyleSheet(
        QStringLiteral("QPlainTextEdit#personaEditor { border: 1px solid %1; border-radius: 6px; }")
            .arg(WizardLook::css(ThemeColors::current(ColorToken::QuaternaryText))));
    // A scheme change also recolours the chips, whose fills come from theme colours.
    restyleChips();
}

void AgentWizardPersonaStep::restyleChips()
{
    const QString selected = m_state.selectedPresetCategory();
    for (QPushButton *chip : m_chips) {
        const QString value = chip->property("value").toString();
        const bool isSelected = value == selected;
        const bool custom = value == QLatin1String(AgentCreationWizardViewState::kCustomCategory);
        // Fill: an unselected chip gets the secondary colour at 8%, the selected custom chip
        // orange at 15%, and a selected category accent at 15%.
        const QColor fill = !isSelected ? WizardLook::color(ColorToken::SecondaryText, 0.08)
            : custom                    ? WizardLook::color(ColorToken::Orange, 0.15)
                                        : WizardLook::color(ColorToken::Accent, 0.15);
        chip->setProperty("selected", isSelected);
        // The selected chip's text is drawn semi-bold at 11 px.
        chip->setFont(WizardLook::font(chip->font(), 11, isSelected ? QFont::DemiBold : QFont::Normal));
        chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                                           " border-radius: 11px; padding: 5px 10px; }")
                                .arg(WizardLook::css(fill),
                                    WizardLook::css(ThemeColors::current(
                                        isSelected ? ColorToken::Text : ColorToken::SecondaryText))));
    }
}
