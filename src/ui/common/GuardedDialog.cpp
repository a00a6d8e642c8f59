#include "ui/common/GuardedDialog.h"

#include <QCloseEvent>

GuardedDialog::GuardedDialog(QWidget *parent)
    : QDialog(parent)
{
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
    if (!m_dismissable && !m_finishing)
        return;
    QDialog::reject();
}

void GuardedDialog::closeEvent(QCloseEvent *event)
{
    if (!m_dismissable && !m_finishing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
