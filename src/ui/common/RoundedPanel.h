#pragma once

#include "ui/common/ThemeColors.h"

#include <QWidget>

// A widget drawn on a rounded rectangle filled with a token colour at an opacity: cards and
// status boxes. The colour is looked up when painting, so a theme switch needs nothing.
class RoundedPanel : public QWidget
{
    Q_OBJECT

public:
    RoundedPanel(ColorToken token, qreal opacity, int radius = 8, QWidget *parent = nullptr);

    void setFill(ColorToken token, qreal opacity);
    ColorToken fillToken() const { return m_token; }
    qreal fillOpacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ColorToken m_token;
    qreal m_opacity;
    int m_radius;
};
