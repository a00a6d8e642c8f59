#pragma once

#include "ui/common/ThemeColors.h"

#include <QIcon>
#include <QString>
#include <QWidget>

// One bundled symbol in a token colour, `side` pixels square, centred in the widget. Drawn at
// paint time, so a theme switch needs nothing.
class SymbolView : public QWidget
{
    Q_OBJECT

public:
    SymbolView(const QString &name, int side, ColorToken tone, QWidget *parent = nullptr);

    void setSymbol(const QString &name, ColorToken tone);
    void setSide(int side);
    const QString &symbol() const { return m_name; }
    ColorToken tone() const { return m_tone; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    QIcon m_icon; // tinted with the token's colour at paint time
    int m_side;
    ColorToken m_tone;
};
