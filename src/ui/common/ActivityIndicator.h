#pragma once

#include "ui/common/ThemeColors.h"

#include <QTimer>
#include <QWidget>

// A spinning arc `side` pixels square in one theme colour (the secondary text colour unless
// given), for work whose end is not known. It turns only while it is on screen; hidden, it costs
// nothing. A `fine` one, beside a line of text, is drawn with a thinner stroke. Clicks pass
// through it to what it stands on.
class ActivityIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit ActivityIndicator(int side, QWidget *parent = nullptr, bool fine = false);
    ActivityIndicator(int side, ColorToken token, QWidget *parent = nullptr);

    bool isSpinning() const { return m_frames.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_frames;
    int m_angle = 0;
    bool m_fine = false;
    ColorToken m_token = ColorToken::SecondaryText;
};
