#include "common/Detach.h"

#include "common/Error.h"

namespace {

QCoro::Task<> guarded(QCoro::Task<> task, const QLoggingCategory *category, QString what)
{
    try {
        co_await std::move(task);
    } catch (const Error &e) {
        qCCritical(*category).noquote() << what << "failed:" << e.description();
    } catch (const std::exception &e) {
        qCCritical(*category).noquote() << what << "failed:" << e.what();
    } catch (...) {
        qCCritical(*category).noquote() << what << "failed with an unknown error";
    }
}

} // namespace

void detach(QCoro::Task<> task, const QLoggingCategory &category, const QString &what)
{
    // The wrapper runs eagerly up to its first suspension; the task frame owns itself after.
    guarded(std::move(task), &category, what);
}
