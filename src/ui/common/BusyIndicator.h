#pragma once

#include <QTimer>
#include <QWidget>

// A small indeterminate progress indicator: an arc turning over a faint ring, in the secondary
// text colour. Turns only while shown.
class BusyIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit BusyIndicator(int side = 12, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_frames;
    int m_angle = 0;
};
