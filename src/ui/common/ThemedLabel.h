#pragma once

#include "ui/common/ThemeColors.h"

#include <QLabel>

// A plain-text label in a token colour of the current scheme and a pixel size, recoloured when
// the application's palette changes (a theme switch while it is shown).
class ThemedLabel : public QLabel
{
    Q_OBJECT

public:
    // A `pixelSize` of 0 keeps the inherited font size.
    ThemedLabel(const QString &text, ColorToken token, int pixelSize = 0, QWidget *parent = nullptr);

    ColorToken token() const { return m_token; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void recolour();

    ColorToken m_token;
};
