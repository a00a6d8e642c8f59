#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

// Records every log message, from any thread, while it lives; restores the previous handler
// when it goes. Turns on the debug level of `categories` (a filter-rules pattern) meanwhile.
class LogCapture
{
public:
    struct Entry
    {
        QtMsgType type;
        QString category;
        QString message;
        QThread *thread; // the thread that logged it
    };

    explicit LogCapture(const QString &categories = QStringLiteral("colloquin.*"))
    {
        QLoggingCategory::setFilterRules(categories + QStringLiteral(".debug=true"));
        s_instance = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_instance = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<Entry> entries() const
    {
        QMutexLocker lock(&m_mutex);
        return m_entries;
    }
    // The messages of one category ("colloquin.MemoryExtractor"), in order.
    QStringList messages(const QString &category) const
    {
        QStringList out;
        for (const Entry &entry : entries()) {
            if (entry.category == category)
                out.append(entry.message);
        }
        return out;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_entries.clear();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        LogCapture *self = s_instance;
        if (!self)
            return;
        QMutexLocker lock(&self->m_mutex);
        self->m_entries.append(
            {type, QString::fromUtf8(context.category), message, QThread::currentThread()});
    }

    static inline LogCapture *s_instance = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QList<Entry> m_entries;
};
