#pragma once

#include <QFrame>

class QVBoxLayout;

// One section of a settings tab's grouped form: its rows on a rounded panel, a thin line
// between two rows. The header, when there is one, sits above it (SettingsForm).
class SettingsSection : public QFrame
{
    Q_OBJECT

public:
    explicit SettingsSection(QWidget *parent = nullptr);

    // Appends `row` (reparented), after a divider when it is not the first.
    void addRow(QWidget *row);
    // Shows exactly `rows`, in this order with a divider between two (for sections whose rows
    // come and go). Rows it held before and not now are hidden and left to their owner.
    void setRows(const QList<QWidget *> &rows);
    QList<QWidget *> rows() const { return m_rowWidgets; }
    int rowCount() const { return int(m_rowWidgets.size()); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout = nullptr;
    QList<QWidget *> m_rowWidgets;
    QList<QWidget *> m_dividers;
};
