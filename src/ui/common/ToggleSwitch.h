#pragma once

#include <QAbstractButton>

// A small on/off switch: a capsule track (the accent colour when on) with a round knob.
// Checkable; Space toggles it when it has the focus.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
