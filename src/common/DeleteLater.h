#pragma once

#include <QObject>

// A deleter for unique_ptr that leaves the object to the event loop: for objects whose signals
// may be on the stack when their owner lets go of them.
struct DeleteLater
{
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};
