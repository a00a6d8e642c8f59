#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QFrame;
class QLabel;

// The row at the top of a creation wizard: numbered steps joined by lines (the session wizard's
// four by default). Steps before the current one show a green check and a green line after them;
// the current one an accent circle with its number and a semibold label; later ones grey circles
// and secondary labels. Display only: nothing in it reacts to clicks.
class WizardStepIndicator : public QWidget
{
    Q_OBJECT

public:
    enum class Marker { Done, Current, Later };

    // The session wizard's four steps.
    explicit WizardStepIndicator(QWidget *parent = nullptr);
    // One step per label, in order.
    explicit WizardStepIndicator(const QStringList &labels, QWidget *parent = nullptr);

    int count() const { return int(m_markers.size()); }

    void setCurrent(int index);
    int current() const { return m_current; }

    Marker marker(int index) const;
    QLabel *markerLabel(int index) const { return m_markers.at(index); }
    QLabel *label(int index) const { return m_labels.at(index); }
    // The line after step `index` (0 to count() - 2).
    QFrame *line(int index) const { return m_lines.at(index); }
    QColor lineColor(int index) const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    int m_current = 0;
    QList<QLabel *> m_markers;
    QList<QLabel *> m_labels;
    QList<QFrame *> m_lines;
};
