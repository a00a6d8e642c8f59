#pragma once

#include "ui/common/ThemeColors.h"

#include <QString>
#include <QWidget>

#include <optional>

// One bundled symbol drawn `side` pixels square in a token colour of the current scheme, or
// filled with a diagonal gradient from one token to another (top-leading to bottom-trailing).
// It reads the colours when it paints, so a theme switch recolours it.
class SymbolView : public QWidget
{
    Q_OBJECT

public:
    SymbolView(QString name, int side, ColorToken token, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    ColorToken token() const { return m_token; }
    void setToken(ColorToken token);
    void setGradient(ColorToken from, ColorToken to);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    int m_side;
    ColorToken m_token;
    std::optional<ColorToken> m_gradientEnd;
};
