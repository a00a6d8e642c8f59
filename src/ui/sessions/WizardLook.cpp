/*
 * Styling helpers for the wizard: fonts, colours taken from theme tokens, and labels and symbol
 * images built and recoloured with them. Colours are resolved from the current theme at call time,
 * so callers must call these helpers again when the scheme changes.
 */
#include "ui/sessions/WizardLook.h"

#include "ui/common/Icons.h"
#include "ui/common/ViewParts.h"

#include <QLabel>

namespace WizardLook {

QFont font(const QFont &base, int pixelSize, QFont::Weight weight)
{
    return ViewParts::font(base, pixelSize, weight);
}

QColor color(ColorToken token, qreal opacity)
{
    QColor result = ThemeColors::current(token);
    // Opacity scales the token's own alpha: alpha 0.8 with opacity 0.5 gives 0.4.
    result.setAlphaF(result.alphaF() * opacity);
    return result;
}

QString css(const QColor &colour)
{
    return ViewParts::styleColor(colour);
}

QLabel *label(const QString &text, int pixelSize, QFont::Weight weight, ColorToken token, QWidget *parent)
{
    auto *result = new QLabel(text, parent);
    result->setFont(font(result->font(), pixelSize, weight));
    setLabelColor(result, ThemeColors::current(token));
    return result;
}

void setLabelColor(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    // Each call replaces the label's entire style sheet with this single colour rule.
    label->setStyleSheet(QStringLiteral("color: %1").arg(css(colour)));
}

QLabel *symbol(const QString &name, int side, ColorToken token, QWidget *parent)
{
    auto *result = new QLabel(parent);
    result->setFixedSize(side, side);
    setSymbol(result, name, side, ThemeColors::current(token));
    return result;
}

void setSymbol(QLabel *label, const QString &name, int side, const QColor &colour)
{
    // The pixmap is coloured once, at the time of this call. The symbol name is kept as a property
    // on the label.
    label->setPixmap(Icons::icon(name, colour).pixmap(side, side));
    label->setProperty("symbol", name);
}

} // namespace WizardLook
