#pragma once

#include "clients/SSEEvent.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Turns the bytes of an event-stream body into events, however the bytes are split into
// pieces. CR, LF and CR LF each end a line; an empty line ends a block. A line that is not
// valid UTF-8 counts as an empty line. No limit applies to line or event size.
class SSEParser
{
public:
    // Appends the events completed by `bytes` to `out`.
    void feed(const QByteArray &bytes, QList<SSEEvent> &out);
    // End of the body: a block with data that was not closed by an empty line is still
    // delivered; bytes after the last line end are dropped. The parser starts over afterwards.
    void finish(QList<SSEEvent> &out);

private:
    void endLine(QList<SSEEvent> &out);

    QByteArray m_line;
    std::optional<QString> m_eventName;
    // The block's "data:" values joined so far; nothing until its first "data:" line.
    std::optional<QString> m_data;
    bool m_afterCR = false;
};
