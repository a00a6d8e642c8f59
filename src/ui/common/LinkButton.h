#pragma once

#include "ui/common/ThemeColors.h"

#include <QToolButton>

// A borderless text button with a symbol before its text, both in one token colour, in a small
// pixel-sized font: the plain-style actions of lists ("APIコネクタを追加", "再検出").
// Recoloured when the application's palette changes.
class LinkButton : public QToolButton
{
    Q_OBJECT

public:
    LinkButton(const QString &text, const QString &symbol, ColorToken tone, int pixelSize = 11,
        QWidget *parent = nullptr);

    ColorToken tone() const { return m_tone; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyTone();

    ColorToken m_tone;
    QString m_symbol;
};
