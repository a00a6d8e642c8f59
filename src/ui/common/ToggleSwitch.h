#pragma once

#include <QAbstractButton>

// A small on/off switch: a rounded track, accent-coloured while on, with a round knob. A
// checkable button: a click flips it and reports `clicked`; owners that keep the state
// elsewhere set it back with setChecked.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
