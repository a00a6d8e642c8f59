#pragma once

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QString>

// Starts a fire-and-forget coroutine. An exception that escapes it is logged to `category`
// with `what` and swallowed. Nothing else may start a coroutine without awaiting it.
void detach(QCoro::Task<> task, const QLoggingCategory &category, const QString &what);
