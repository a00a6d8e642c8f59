#include "ui/common/GuardedDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>

GuardedDialog::GuardedDialog(QWidget *parent)
    : QDialog(parent)
{
    // The quit event reaches the application object before it closes the windows.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool GuardedDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && !m_quitting) {
        m_quitting = true;
        QTimer::singleShot(0, this, [this] { m_quitting = false; });
    }
    return QDialog::eventFilter(watched, event);
}

void GuardedDialog::setDismissable(bool dismissable)
{
    m_dismissable = dismissable;
}

void GuardedDialog::finish(int result)
{
    m_finishing = true;
    done(result);
    m_finishing = false;
}

void GuardedDialog::reject()
{
    // QDialog's close handling rejects, so the quit's close comes through here too.
    if (!m_dismissable && !m_finishing && !m_quitting)
        return;
    QDialog::reject();
}

void GuardedDialog::closeEvent(QCloseEvent *event)
{
    if (!m_dismissable && !m_finishing && !m_quitting) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
