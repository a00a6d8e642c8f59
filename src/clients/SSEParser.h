#pragma once

#include "clients/SSEEvent.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// Turns the bytes of an event-stream body into events, however the bytes are split into
// pieces. CR, LF and CR LF each end a line; an empty line ends a block. A line that is not
// valid UTF-8 counts as an empty line; a byte order mark that begins a line is skipped. No
// limit applies to line or event size.
//
// Every byte of a body passes through here once, so the work per line is kept to the least:
// lines are read where they lie in the piece, each piece is checked for valid UTF-8 in one
// pass, white space is trimmed on the bytes, and the buffers of lines split between pieces and
// of a block's data keep their memory. The only allocations in the steady state are the events
// themselves (their data; a name that differs from the previous block's).
class SSEParser
{
public:
    // Appends the events completed by `bytes` to `out`.
    void feed(const QByteArray &bytes, QList<SSEEvent> &out);
    // End of the body: a block with data that was not closed by an empty line is still
    // delivered; bytes after the last line end are dropped. The parser starts over afterwards.
    void finish(QList<SSEEvent> &out);

private:
    void endLine(QByteArrayView line, bool valid, QList<SSEEvent> &out);
    void endBlock(QList<SSEEvent> &out);

    // The start of a line that the next piece continues.
    QByteArray m_partial;
    bool m_afterCR = false;
    std::optional<QString> m_eventName;
    // The block's "data:" values joined with LF so far, as UTF-8; only meaningful with m_hasData.
    QByteArray m_data;
    bool m_hasData = false;
    // The last name decoded, reused while blocks repeat it.
    QByteArray m_lastNameBytes;
    QString m_lastName;
};
