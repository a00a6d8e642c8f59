#include "ui/common/DoubleClickFilter.h"

#include <QMouseEvent>
#include <QWidget>

DoubleClickFilter::DoubleClickFilter(QWidget *row, std::function<void()> action)
    : QObject(row)
    , m_action(std::move(action))
{
    row->installEventFilter(this);
}

bool DoubleClickFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonDblClick
        || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton || !m_action)
        return QObject::eventFilter(watched, event);
    // The widget handles the press first (the event goes on); the action runs right after, and
    // not at all when the row is gone by then.
    QMetaObject::invokeMethod(
        this, [action = m_action] { action(); }, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}
