#pragma once

#include "ui/common/ThemeColors.h"

#include <QLabel>

// A plain-text label in a token colour and a pixel-sized font, recoloured when the palette
// changes (a theme switch while it is shown).
class ToneLabel : public QLabel
{
    Q_OBJECT

public:
    ToneLabel(
        const QString &text, int pixelSize, QFont::Weight weight, ColorToken tone, QWidget *parent = nullptr);
    // The inherited weight, and the inherited size when `pixelSize` is 0.
    ToneLabel(const QString &text, ColorToken tone, int pixelSize = 0, QWidget *parent = nullptr);

    void setTone(ColorToken tone);
    ColorToken tone() const { return m_tone; }
    // Kept on one line: a text too long for the room it gets ends in "…" instead of widening
    // the row. `text()` stays whole.
    void setElided(bool elided);

    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTone();

    ColorToken m_tone;
    bool m_elided = false;
};
