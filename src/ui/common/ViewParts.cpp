/*
 * Factory functions that build and style small widgets shared across screens. Colours for labels
 * and style sheets are read from the current theme when the function runs. The divider instead
 * relies on a palette role.
 */
#include "ui/common/ViewParts.h"

#include "ui/common/Icons.h"

#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ViewParts {

QLabel *label(const QString &text, int pixelSize, QFont::Weight weight, ColorToken token, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    // Starts from the label's inherited font, so the family is kept and only size and weight
    // change.
    label->setFont(font(label->font(), pixelSize, weight));
    setLabelColour(label, ThemeColors::current(token));
    return label;
}

void setLabelColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    // Also as a style: inside a list's item widgets, glyphs from a fallback font are otherwise
    // drawn in the list's own text colour.
    label->setStyleSheet(QStringLiteral("color: %1").arg(colour.name(QColor::HexArgb)));
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setObjectName(QStringLiteral("divider"));
    // The separator colour is the palette's Mid role, so the line follows a theme switch.
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QString styleColor(const QColor &colour)
{
    // Alpha is written as an integer from 0 to 255; for example, red with alphaF 0.5 gives
    // "rgba(255, 0, 0, 128)".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

QString styleColor(QColor colour, qreal opacity)
{
    // The given opacity replaces the colour's own alpha; it does not multiply it.
    colour.setAlphaF(opacity);
    return styleColor(colour);
}

QFont font(const QFont &base, int pixelSize, QFont::Weight weight)
{
    QFont result = base;
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

QColor color(ColorToken token, qreal opacity)
{
    QColor result = ThemeColors::current(token);
    result.setAlphaF(opacity);
    return result;
}

QToolButton *closeButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("closeButton"));
    button->setIcon(Icons::icon(QStringLiteral("xmark.circle.fill"), ColorToken::SecondaryText));
    button->setIconSize(QSize(18, 18));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QPushButton *smallButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    // Not auto-default, so Enter in a dialog does not press it.
    button->setAutoDefault(false);
    QFont font = button->font();
    font.setPixelSize(11);
    button->setFont(font);
    button->setFixedHeight(22);
    // The minimum width is the text's advance plus 20, which covers the 8-pixel padding on each
    // side.
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(text) + 20);
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 0 8px; }"));
    return button;
}

QToolButton *refreshButton(const QString &toolTip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("refreshButton"));
    button->setAutoRaise(true);
    button->setIcon(Icons::icon(QStringLiteral("arrow.clockwise")));
    button->setIconSize(QSize(12, 12));
    button->setToolTip(toolTip);
    // The button has only an icon, so the tooltip doubles as its accessible name.
    button->setAccessibleName(toolTip);
    return button;
}

QString prominentButtonStyle()
{
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 5px; "
                          "padding: 4px 12px; } QPushButton:pressed { background: %3; }")
        .arg(styleColor(ThemeColors::current(ColorToken::Accent)),
            styleColor(ThemeColors::current(ColorToken::OnAccent)),
            styleColor(ThemeColors::current(ColorToken::Accent).darker(115)));
}

QWidget *emptyState(const QString &objectName, const QString &symbol, int symbolSize, const QString &title,
    const QString &caption, QWidget *parent)
{
    auto *state = new QWidget(parent);
    state->setObjectName(objectName);
    auto *column = new QVBoxLayout(state);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(12);
    // Equal stretches above and below centre the column vertically.
    column->addStretch(1);
    auto *icon = new QLabel(state);
    icon->setObjectName(QStringLiteral("symbol"));
    // The symbol is rendered once into a fixed pixmap at symbolSize.
    icon->setPixmap(Icons::icon(symbol, ColorToken::TertiaryText).pixmap(symbolSize, symbolSize));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    // The text sizes follow the inherited font: for a 13-pixel base, the title is 12 pixels and
    // the caption 11.
    const int base = QFontInfo(state->font()).pixelSize();
    QLabel *heading = label(title, qRound(base * 0.92), QFont::Normal, ColorToken::SecondaryText, state);
    heading->setObjectName(QStringLiteral("title"));
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    QLabel *text = label(caption, qRound(base * 0.85), QFont::Normal, ColorToken::TertiaryText, state);
    text->setObjectName(QStringLiteral("caption"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addStretch(1);
    return state;
}

} // namespace ViewParts
