/*
 * Builds a fixed-size popover body with a column of category buttons, a divider and a scrolling
 * grid of preset cards. The current category in m_category decides which presets rebuildGrid puts
 * into the grid and which category button restyleCategories highlights. selectCategory changes the
 * category, rebuilds both and then emits categoryChanged. Each card emits presetChosen with its
 * own preset, and the picker keeps no record of which preset was chosen.
 */
#include "ui/agents/PersonaPresetPicker.h"

#include "model/PersonaPresets.h"
#include "ui/common/ThemeColors.h"
#include "ui/common/ViewParts.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

PersonaPresetPicker::PersonaPresetPicker(const QString &category, QWidget *parent)
    : QWidget(parent)
    , m_category(category)
{
    setObjectName(QStringLiteral("personaPresetPicker"));
    setFixedSize(kWidth, kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *categories = new QWidget(this);
    categories->setFixedWidth(150);
    auto *categoryColumn = new QVBoxLayout(categories);
    categoryColumn->setContentsMargins(8, 8, 8, 8);
    categoryColumn->setSpacing(2);
    // One flat button per category, in the order PersonaPresets::categories() gives.
    // restyleCategories later compares each button's text with m_category, so the text must stay
    // the category name itself.
    for (const QString &name : PersonaPresets::categories()) {
        auto *button = new QPushButton(name, categories);
        button->setObjectName(QStringLiteral("presetCategory"));
        button->setFlat(true);
        button->setAutoDefault(false);
        QFont font = button->font();
        font.setPixelSize(11);
        button->setFont(font);
        connect(button, &QPushButton::clicked, this, [this, name] { selectCategory(name); });
        categoryColumn->addWidget(button);
        m_categoryButtons << button;
    }
    categoryColumn->addStretch(1);
    row->addWidget(categories);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    row->addWidget(line);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    row->addWidget(m_scroll, 1);
    // The grid and the highlight are built once here from the category passed in, and no
    // categoryChanged is emitted for that first category.
    rebuildGrid();
    restyleCategories();
}

void PersonaPresetPicker::selectCategory(const QString &category)
{
    // Picking the category already shown does nothing: no rebuild and no categoryChanged.
    if (category == m_category)
        return;
    m_category = category;
    rebuildGrid();
    restyleCategories();
    Q_EMIT categoryChanged(category);
}

void PersonaPresetPicker::rebuildGrid()
{
    // The old card pointers are dropped first. The old grid widget and its cards go when setWidget
    // below replaces it, because a scroll area deletes the widget it held.
    m_presetButtons.clear();
    m_grid = new QWidget;
    auto *grid = new QGridLayout(m_grid);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(8);
    QColor fill = ThemeColors::current(ColorToken::SecondaryText);
    const QString cardStyle
        = QStringLiteral("QPushButton#presetCard { background: %1; border: none; border-radius: 6px;"
                         " padding: 10px; text-align: left; }")
              .arg(ViewParts::styleColor(fill, 0.12));
    int index = 0;
    // Walks every preset and keeps only those in the current category, so a category with no
    // presets gives an empty grid.
    for (const TraitPreset &preset : PersonaPresets::all()) {
        if (preset.category != m_category)
            continue;
        auto *card = new QPushButton(m_grid);
        card->setObjectName(QStringLiteral("presetCard"));
        card->setAutoDefault(false);
        card->setProperty("presetId", preset.id);
        card->setStyleSheet(cardStyle);
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(3);
        auto *label = new QLabel(preset.label, card);
        label->setTextFormat(Qt::PlainText);
        QFont bold = label->font();
        bold.setPixelSize(12);
        bold.setWeight(QFont::DemiBold);
        label->setFont(bold);
        column->addWidget(label);
        auto *description = new QLabel(preset.description, card);
        description->setTextFormat(Qt::PlainText);
        description->setWordWrap(true);
        QFont small = description->font();
        small.setPixelSize(10);
        description->setFont(small);
        // At most two description lines show, because the label's height is capped at twice the
        // line spacing plus 2 pixels.
        description->setMaximumHeight(QFontMetrics(small).lineSpacing() * 2 + 2);
        QPalette secondary = description->palette();
        secondary.setColor(QPalette::WindowText, ThemeColors::current(ColorToken::SecondaryText));
        description->setPalette(secondary);
        column->addWidget(description);
        // The labels let mouse events through, so a press anywhere on the card reaches the button
        // under them.
        for (QLabel *text : {label, description})
            text->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The card's minimum height comes from the layout inside it (the bold label plus the
        // capped description) rather than from the button's own size hint.
        card->setMinimumHeight(column->sizeHint().height());
        connect(card, &QPushButton::clicked, this, [this, preset] { Q_EMIT presetChosen(preset); });
        // Cards fill two columns row by row: index 4, the fifth preset, goes to row 2, column 0.
        grid->addWidget(card, index / 2, index % 2);
        m_presetButtons << card;
        ++index;
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // After the loop, index is the card count, and the stretching row sits below every card to
    // keep the cards at the top. For example, 5 cards fill rows 0 to 2 and row 3 stretches.
    grid->setRowStretch(index / 2 + 1, 1);
    m_scroll->setWidget(m_grid);
}

void PersonaPresetPicker::restyleCategories()
{
    const QColor accent = ThemeColors::current(ColorToken::Accent);
    for (QAbstractButton *button : m_categoryButtons) {
        // The selected category gets a light accent fill and the normal text colour. The others
        // stay transparent and use the secondary text colour.
        const bool selected = button->text() == m_category;
        button->setStyleSheet(
            QStringLiteral(
                "QPushButton { text-align: left; padding: 6px 8px; border: none; border-radius: 5px;"
                " background: %1; color: %2; }")
                .arg(selected ? ViewParts::styleColor(accent, 0.15) : QStringLiteral("transparent"),
                    ThemeColors::current(selected ? ColorToken::Text : ColorToken::SecondaryText).name()));
    }
}
