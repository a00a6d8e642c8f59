#pragma once

#include <QDialog>

// A dialog that may refuse to be dismissed: while dismissal is off, Escape, the window's close
// button and reject() leave it open; only finish() (the dialog's own completion) closes it.
// Sheets of the first-launch sequence must be completed, not waved away. The application's quit
// (the menu, a signal, a log-out) still closes it: a refused close would cancel that quit.
class GuardedDialog : public QDialog
{
    Q_OBJECT

public:
    explicit GuardedDialog(QWidget *parent = nullptr);

    bool isDismissable() const { return m_dismissable; }
    void setDismissable(bool dismissable);

    // Closes the dialog with `result` whatever the dismissal setting.
    void finish(int result = QDialog::Accepted);

    void reject() override;

protected:
    // While the application quits, a subclass's own close or reject handling must give way
    // (call this class's) or the quit is cancelled.
    bool isQuitting() const { return m_quitting; }
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_dismissable = true;
    bool m_finishing = false;
    // Set while the application handles a quit; cleared on the next turn of the event loop, so a
    // quit another window cancels leaves the dialog guarded again.
    bool m_quitting = false;
};
