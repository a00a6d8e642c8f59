#pragma once

#include <QTimer>
#include <QWidget>

// A spinning arc `side` pixels square in the secondary text colour, for work whose end is not
// known. It turns only while it is on screen. A `fine` one, beside a line of text, is drawn with
// a thinner stroke.
class ActivityIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit ActivityIndicator(int side, QWidget *parent = nullptr, bool fine = false);

    bool isSpinning() const { return m_frames.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_frames;
    int m_angle = 0;
    bool m_fine = false;
};
