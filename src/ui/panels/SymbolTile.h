#pragma once

#include "ui/common/ThemeColors.h"

#include <QWidget>

// A symbol centred on a small rounded square tinted with its colour at 12 %: the leading icon
// of the workspace panel's rows and cards.
class SymbolTile : public QWidget
{
    Q_OBJECT

public:
    SymbolTile(const QString &symbol, ColorToken tint, int side, int radius, int symbolSize,
        QWidget *parent = nullptr);

    const QString &symbol() const { return m_symbol; }
    ColorToken tint() const { return m_tint; }
    void setSymbol(const QString &symbol, ColorToken tint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    ColorToken m_tint;
    int m_radius;
    int m_symbolSize;
};
