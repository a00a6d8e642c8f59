#include "clients/SSEParser.h"

#include "common/Text.h"

#include <algorithm>
#include <utility>

void SSEParser::feed(const QByteArray &bytes, QList<SSEEvent> &out)
{
    if (bytes.isEmpty())
        return;
    const char *next = bytes.constBegin();
    const char *const end = bytes.constEnd();
    // The LF of a CR LF pair split between two pieces.
    if (std::exchange(m_afterCR, false) && *next == '\n')
        ++next;
    // Whole runs of line bytes are copied at once; only line ends are looked at one by one.
    while (next != end) {
        const char *const lineEnd = std::find_if(next, end, [](char c) { return c == '\r' || c == '\n'; });
        m_line.append(next, lineEnd - next);
        if (lineEnd == end)
            return;
        endLine(out);
        next = lineEnd + 1;
        if (*lineEnd == '\r') {
            if (next == end)
                m_afterCR = true;
            else if (*next == '\n')
                ++next;
        }
    }
}

void SSEParser::finish(QList<SSEEvent> &out)
{
    if (m_data)
        out.append(SSEEvent {m_eventName, *m_data});
    *this = SSEParser();
}

void SSEParser::endLine(QList<SSEEvent> &out)
{
    const QString line = Text::strictUtf8(m_line).value_or(QString());
    m_line.clear();
    if (line.isEmpty()) {
        // A block without data sends nothing, and its name carries over to the next block.
        if (m_data)
            out.append(
                SSEEvent {std::exchange(m_eventName, std::nullopt), *std::exchange(m_data, std::nullopt)});
        return;
    }
    if (line.startsWith(QLatin1String("event:"))) {
        // White space at both ends of a field value: spaces, tabs and the other horizontal spaces.
        m_eventName = Text::trimHorizontalView(QStringView(line).mid(6)).toString();
    } else if (line.startsWith(QLatin1String("data:"))) {
        const QStringView value = Text::trimHorizontalView(QStringView(line).mid(5));
        if (m_data)
            m_data->append(QLatin1Char('\n')).append(value);
        else
            m_data = value.toString();
    }
}
