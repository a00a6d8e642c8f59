/*
 * Paints a selectable card as a custom button: a rounded background tinted by the selection state,
 * a symbol centred in a fixed frame on the left, and the name above the summary, each elided to
 * the width left over. `sizeHint` and `paintEvent` use the same padding constants and font sizes,
 * so the hinted height fits the painted text block. `setSelected` only triggers a repaint; clicks
 * come from QAbstractButton.
 */
#include "ui/sessions/WizardChoiceCard.h"

#include "ui/common/Icons.h"
#include "ui/sessions/WizardLook.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

// All values are in pixels and are shared by the size hints and the painting.
constexpr int kPadX = 8;
constexpr int kPadY = 6;
constexpr int kSymbolFrame = 16;
constexpr int kSymbolSize = 12;
constexpr int kGap = 6;
constexpr int kLineGap = 1;

} // namespace

WizardChoiceCard::WizardChoiceCard(QString id, QString symbol, QString name, QString summary, QWidget *parent)
    : QAbstractButton(parent)
    , m_id(std::move(id))
    , m_symbol(std::move(symbol))
    , m_name(std::move(name))
    , m_summary(std::move(summary))
{
    setObjectName(QStringLiteral("choiceCard"));
    setCursor(Qt::PointingHandCursor);
    // With TabFocus a mouse click does not give the card focus, so the dotted focus outline
    // appears only during keyboard navigation.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(m_name);
    setToolTip(m_summary);
    // The fixed vertical policy keeps the height at `sizeHint`'s value.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void WizardChoiceCard::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize WizardChoiceCard::sizeHint() const
{
    const QFontMetrics name(WizardLook::font(font(), 11, QFont::Medium));
    const QFontMetrics summary(WizardLook::font(font(), 9));
    // Example: a name 80 px wide and a summary 120 px wide give 8*2 + 16 + 6 + 120 = 158.
    const int width = kPadX * 2 + kSymbolFrame + kGap
        + std::max(name.horizontalAdvance(m_name), summary.horizontalAdvance(m_summary));
    return {width, kPadY * 2 + name.height() + kLineGap + summary.height()};
}

QSize WizardChoiceCard::minimumSizeHint() const
{
    // Always leaves at least 40 px for text, a total of 78; anything longer is elided when
    // painted.
    return {kPadX * 2 + kSymbolFrame + kGap + 40, sizeHint().height()};
}

void WizardChoiceCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset places the 1 px outline on pixel centres, so the widget edge does not
    // clip it.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, 6, 6);
    painter.fillPath(path,
        m_selected ? WizardLook::color(ColorToken::Accent, 0.15)
                   : WizardLook::color(ColorToken::SecondaryText, 0.05));
    if (m_selected) {
        painter.setPen(QPen(WizardLook::color(ColorToken::Accent), 1));
        painter.drawPath(path);
    }
    // Drawn after the selection outline, so the focus outline shows on top of it.
    if (hasFocus()) {
        painter.setPen(QPen(WizardLook::color(ColorToken::Accent, 0.6), 1, Qt::DotLine));
        painter.drawPath(path);
    }

    const QFont nameFont = WizardLook::font(font(), 11, QFont::Medium);
    const QFont summaryFont = WizardLook::font(font(), 9);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics summaryMetrics(summaryFont);
    const int textHeight = nameMetrics.height() + kLineGap + summaryMetrics.height();
    // Centres the two text lines vertically; this becomes negative if the card is shorter than the
    // text.
    const int top = (height() - textHeight) / 2;

    // Centres the 12 px symbol in the 16 px frame: (16 - 12) / 2 = 2, so x = 10.
    const QRect symbolRect(
        kPadX + (kSymbolFrame - kSymbolSize) / 2, (height() - kSymbolSize) / 2, kSymbolSize, kSymbolSize);
    Icons::icon(m_symbol, ThemeColors::current(ColorToken::Text)).paint(&painter, symbolRect);

    const int textLeft = kPadX + kSymbolFrame + kGap;
    // Clamped at 0, so a very narrow card elides all of its text instead of using a negative
    // width.
    const int textWidth = std::max(0, width() - textLeft - kPadX);
    painter.setPen(ThemeColors::current(ColorToken::Text));
    painter.setFont(nameFont);
    painter.drawText(QRect(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(m_name, Qt::ElideRight, textWidth));
    painter.setPen(ThemeColors::current(ColorToken::SecondaryText));
    painter.setFont(summaryFont);
    painter.drawText(
        QRect(textLeft, top + nameMetrics.height() + kLineGap, textWidth, summaryMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, summaryMetrics.elidedText(m_summary, Qt::ElideRight, textWidth));
}
