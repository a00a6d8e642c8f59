#pragma once

#include "ui/common/ThemeColors.h"

#include <QString>
#include <QWidget>

#include <optional>

// One bundled symbol `side` pixels square, centred in the widget, in a token colour of the
// current scheme or filled with a diagonal gradient from one token to another (top-leading to
// bottom-trailing). It reads the colours when it paints, so a theme switch recolours it.
class SymbolView : public QWidget
{
    Q_OBJECT

public:
    SymbolView(QString name, int side, ColorToken tone, QWidget *parent = nullptr);

    void setSymbol(const QString &name, ColorToken tone);
    void setSide(int side);
    // Until the next setSymbol.
    void setGradient(ColorToken from, ColorToken to);

    const QString &symbol() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    int m_side;
    ColorToken m_tone;
    std::optional<ColorToken> m_gradientEnd;
};
