/*
 * Queues work onto the application object's thread; with no application, the work is silently
 * dropped.
 */
#include "app/ChatPostBox.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace ChatPostBox {

void post(std::function<void()> work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

} // namespace ChatPostBox
