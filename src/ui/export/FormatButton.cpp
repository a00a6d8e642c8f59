/*
 * Draws one export format as a checkable tile and sizes it to fit. The constructor takes the name
 * and accessible name from ExportFileFormat::of. sizeHint and paintEvent both measure the name
 * with nameFont, so the height the tile reserves matches what it draws. paintEvent reads isChecked
 * on every paint to choose the accent or the window text colour for both the icon and the name.
 */
#include "ui/export/FormatButton.h"

#include "ui/common/Icons.h"
#include "ui/export/ExportFileFormat.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kIconSize = 18;
constexpr int kSpacing = 6;
// Also the horizontal margin on each side in sizeHint, not only the top and bottom padding.
constexpr int kVerticalPadding = 10;
constexpr int kNamePixelSize = 11;
constexpr qreal kRadius = 10;
constexpr qreal kSelectedStroke = 1.5;

} // namespace

FormatButton::FormatButton(ExportFormat format, QWidget *parent)
    : QAbstractButton(parent)
    , m_format(format)
{
    const ExportFileFormat details = ExportFileFormat::of(format);
    setObjectName(QStringLiteral("formatButton_") + format.rawValue());
    setText(details.name);
    setAccessibleName(details.name);
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QFont FormatButton::nameFont() const
{
    QFont font = this->font();
    font.setPixelSize(kNamePixelSize);
    font.setWeight(QFont::Medium);
    return font;
}

QSize FormatButton::sizeHint() const
{
    const QFontMetrics metrics(nameFont());
    // The width is the wider of the icon and the name, plus padding on both sides: a 40-pixel name
    // gives 40 + 2 * 10 = 60.
    const int width = std::max(kIconSize, metrics.horizontalAdvance(text())) + 2 * kVerticalPadding;
    // Stacks padding, icon, spacing, one text line and padding: with a 13-pixel line height that
    // is 10 + 18 + 6 + 13 + 10 = 57.
    return {width, kVerticalPadding + kIconSize + kSpacing + metrics.height() + kVerticalPadding};
}

QSize FormatButton::minimumSizeHint() const
{
    // Returning the full hint stops layouts from squeezing the tile below its icon and name.
    return sizeHint();
}

void FormatButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor content = selected ? accent : palette().color(QPalette::WindowText);

    // The stroke lies on the tile's edge: inset by half its width so that none of it is cut.
    const QRectF tile = QRectF(rect()).adjusted(
        kSelectedStroke / 2, kSelectedStroke / 2, -kSelectedStroke / 2, -kSelectedStroke / 2);
    QPainterPath shape;
    shape.addRoundedRect(tile, kRadius, kRadius);
    QColor fill = selected ? accent : ThemeColors::current(ColorToken::SecondaryText);
    // A light accent tint when checked and a fainter grey otherwise; the stroke below marks the
    // selection beyond the tint.
    fill.setAlphaF(selected ? 0.12 : 0.06);
    painter.fillPath(shape, fill);
    if (selected) {
        painter.strokePath(shape, QPen(accent, kSelectedStroke));
    } else if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        // Only after the keyboard moved the focus: a ring from opening the sheet would read as
        // a second choice.
        QColor ring = accent;
        ring.setAlphaF(0.5);
        painter.strokePath(shape, QPen(ring, 1));
    }

    const QFont font = nameFont();
    const QFontMetrics metrics(font);
    const int contentHeight = kIconSize + kSpacing + metrics.height();
    // Centres the icon and name as one block, so any extra height the layout gives is split above
    // and below.
    const int top = (height() - contentHeight) / 2;
    const QRect iconRect((width() - kIconSize) / 2, top, kIconSize, kIconSize);
    // The icon is rendered in the content colour at the device pixel ratio, so it follows the
    // selection and stays sharp on dense screens.
    painter.drawPixmap(iconRect,
        Icons::pixmap(ExportFileFormat::of(m_format).icon, content, kIconSize, devicePixelRatioF()));
    painter.setFont(font);
    painter.setPen(content);
    painter.drawText(
        QRect(0, top + kIconSize + kSpacing, width(), metrics.height()), Qt::AlignCenter, text());
}
