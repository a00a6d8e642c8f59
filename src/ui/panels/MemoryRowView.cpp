/*
 * Builds one memory row: a category chip, an optional about line, a content label cut to
 * kContentLines lines, and an ImportanceBar. The cut depends on the label's width, so it is redone
 * on every resize. Colours depend on the theme and are redone on scheme changes through restyle. A
 * right-click builds a fresh menu whose action re-emits deleteRequested for the panel to handle.
 */
#include "ui/panels/MemoryRowView.h"

#include "ui/common/ClampedLabel.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemeColors.h"
#include "ui/panels/ImportanceBar.h"
#include "ui/panels/MemoryPanelViewModel.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace {

// Categories not handled here fall back to gray.
ColorToken categoryColour(MemoryCategory category)
{
    switch (category.value()) {
    case MemoryCategory::Personality:
        return ColorToken::Indigo;
    case MemoryCategory::Emotion:
        return ColorToken::Red;
    case MemoryCategory::Relationship:
        return ColorToken::Pink;
    case MemoryCategory::Preference:
        return ColorToken::Orange;
    case MemoryCategory::Affinity:
        return ColorToken::Teal;
    }
    return ColorToken::Gray;
}

// Sets a fixed pixel size, not a point size: 9 pixels for the chip and about line, 11 for the
// content.
QFont pixelFont(const QFont &base, int pixels, bool bold = false)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

MemoryRowView::MemoryRowView(
    const AgentMemory &memory, const std::optional<QString> &aboutName, QWidget *parent)
    : QWidget(parent)
    , m_memory(memory)
{
    setObjectName(QStringLiteral("memoryRow"));
    // With CustomContextMenu, a right-click emits customContextMenuRequested with a position in
    // widget coordinates, which the handler maps to global coordinates for the popup.
    setContextMenuPolicy(Qt::CustomContextMenu);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);

    m_chip = new QLabel(MemoryPanelViewModel::categoryLabel(memory.category), this);
    m_chip->setObjectName(QStringLiteral("categoryChip"));
    m_chip->setFont(pixelFont(font(), 9, true));
    m_chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_chip, 0, Qt::AlignVCenter);

    auto *stack = new QVBoxLayout;
    stack->setSpacing(3);
    // The about label exists only when a name was given; otherwise m_about stays null, and restyle
    // checks for that.
    if (aboutName) {
        m_about = new QLabel(tr("→ %1").arg(*aboutName), this);
        m_about->setObjectName(QStringLiteral("about"));
        m_about->setFont(pixelFont(font(), 9));
        stack->addWidget(m_about);
    }
    m_content = new QLabel(this);
    m_content->setObjectName(QStringLiteral("content"));
    // Plain text keeps memory content from being read as rich text.
    m_content->setTextFormat(Qt::PlainText);
    m_content->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_content->setFont(pixelFont(font(), 11));
    // The tooltip carries the whole text, since the label shows only the cut version.
    m_content->setToolTip(memory.content);
    // The width comes from the panel; the text is cut to fit it, never widening the row.
    m_content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stack->addWidget(m_content);
    stack->addWidget(new ImportanceBar(memory.importance, this));
    row->addLayout(stack, 1);

    connect(this, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &position) { buildMenu()->popup(mapToGlobal(position)); });
    restyle();
    // At construction the label may not have its final width yet; resizeEvent cuts the text again
    // once the layout sizes it.
    clipContent();
}

QMenu *MemoryRowView::buildMenu()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *remove
        = menu->addAction(Icons::icon(QStringLiteral("trash"), ColorToken::Red), tr("この記憶を削除"));
    remove->setObjectName(QStringLiteral("delete"));
    connect(remove, &QAction::triggered, this, &MemoryRowView::deleteRequested);
    return menu;
}

QString MemoryRowView::clipToLines(const QString &text, const QFont &font, int width, int lines)
{
    // A non-positive width or line count returns the text uncut, as before the layout has given
    // the label a width.
    if (width <= 0 || lines <= 0)
        return text;
    QStringList kept = ClampedLabel::wrapLines(text, font, width, lines);
    // Trimming each kept line drops the spaces left at wrap points. Joining with newlines makes
    // the label show exactly these lines.
    for (QString &line : kept)
        line = line.trimmed();
    return kept.join(QLatin1Char('\n'));
}

void MemoryRowView::clipContent()
{
    m_content->setText(clipToLines(m_memory.content, m_content->font(), m_content->width(), kContentLines));
}

void MemoryRowView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width changes where the text wraps, so the cut is redone.
    clipContent();
}

void MemoryRowView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
}

void MemoryRowView::restyle()
{
    const QColor colour = ThemeColors::current(categoryColour(m_memory.category));
    QColor fill = colour;
    // The chip's background is the category colour at 12 % alpha. HexArgb writes the alpha into
    // the stylesheet colour, which HexRgb would drop.
    fill.setAlphaF(0.12f);
    m_chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; border-radius: 3px; "
                                         "padding: 2px 5px; }")
                              .arg(colour.name(QColor::HexRgb), fill.name(QColor::HexArgb)));
    if (m_about) {
        QPalette palette = m_about->palette();
        palette.setColor(QPalette::WindowText, ThemeColors::current(ColorToken::TertiaryText));
        m_about->setPalette(palette);
    }
}
