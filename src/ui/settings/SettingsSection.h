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
    int rowCount() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout = nullptr;
    int m_rows = 0;
};
