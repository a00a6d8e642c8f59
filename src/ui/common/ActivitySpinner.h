#pragma once

#include "ui/common/ThemeColors.h"

#include <QTimer>
#include <QWidget>

// An indeterminate progress indicator: eight spokes that fade round a circle, in one theme
// colour. It turns only while it is on screen; hidden, it costs nothing.
class ActivitySpinner : public QWidget
{
    Q_OBJECT

public:
    explicit ActivitySpinner(
        int side, ColorToken token = ColorToken::SecondaryText, QWidget *parent = nullptr);

    bool isSpinning() const { return m_frames.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    static constexpr int kSpokes = 8;

    ColorToken m_token;
    QTimer m_frames;
    int m_step = 0;
};
