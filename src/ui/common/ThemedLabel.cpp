/*
 * A QLabel whose WindowText palette role takes a token colour at construction and again whenever
 * isSchemeChange reports a new scheme for it.
 */
#include "ui/common/ThemedLabel.h"
#include "ui/common/ThemeColors.h"

#include <QEvent>

ThemedLabel::ThemedLabel(const QString &text, ColorToken token, int pixelSize, QWidget *parent)
    : QLabel(parent)
    , m_token(token)
{
    // Plain text shows any markup in the text literally.
    setTextFormat(Qt::PlainText);
    setText(text);
    // A zero or negative size keeps the inherited font size.
    if (pixelSize > 0) {
        QFont small = font();
        small.setPixelSize(pixelSize);
        setFont(small);
    }
    recolour();
}

void ThemedLabel::changeEvent(QEvent *event)
{
    // The base handler runs first, before the scheme check.
    QLabel::changeEvent(event);
    if (ThemeColors::isSchemeChange(this, event))
        recolour();
}

void ThemedLabel::recolour()
{
    QPalette own = palette();
    const QColor colour = ThemeColors::current(m_token);
    // Skipping an equal colour avoids a setPalette, which would itself send another PaletteChange.
    if (own.color(QPalette::WindowText) == colour)
        return;
    own.setColor(QPalette::WindowText, colour);
    setPalette(own);
}
