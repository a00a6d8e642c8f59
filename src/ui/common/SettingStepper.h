#pragma once

#include <QWidget>

class LabelWithHelp;
class QToolButton;

// An integer setting with a label (its help button beside it when there is a help text), its
// value in monospaced digits and up and down buttons. Used by the settings window and the
// sessions' settings screens. A
// step computes value ± step and then clamps: first lowered to the maximum, then raised to the
// minimum. The value shown is whatever the owner last set, even outside the bounds (a stored
// value of 50 on a 1–10 stepper shows 50; stepping down from it gives 10). Not a QSpinBox for
// that reason: a spin box silently clamps what it is given.
class SettingStepper : public QWidget
{
    Q_OBJECT

public:
    SettingStepper(
        const QString &label, qint64 minimum, qint64 maximum, qint64 step = 1, QWidget *parent = nullptr);
    // With a help button in the settings window's look beside the label.
    SettingStepper(const QString &label, const QString &help, qint64 minimum, qint64 maximum, qint64 step,
        QWidget *parent = nullptr);

    // Lowered to `maximum` when above it, then raised to `minimum` when below it.
    static qint64 clamp(qint64 value, qint64 minimum, qint64 maximum);

    qint64 value() const { return m_value; }
    qint64 minimum() const { return m_minimum; }
    qint64 maximum() const { return m_maximum; }
    qint64 step() const { return m_step; }
    QString valueText() const;

    // Shows `value` as it is, without clamping and without emitting `stepped`.
    void setValue(qint64 value);

    // What the buttons and the arrow keys do: the clamped neighbour becomes the value and is
    // emitted. An owner that stores the value sets back what it stored.
    void stepUp();
    void stepDown();

    LabelWithHelp *label() const { return m_label; }
    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

Q_SIGNALS:
    void stepped(qint64 value);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void stepBy(qint64 delta);
    void refresh();

    qint64 m_minimum;
    qint64 m_maximum;
    qint64 m_step;
    qint64 m_value = 0;
    LabelWithHelp *m_label = nullptr;
    QToolButton *m_up = nullptr;
    QToolButton *m_down = nullptr;
};
