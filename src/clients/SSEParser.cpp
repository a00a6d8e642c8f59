#include "clients/SSEParser.h"

#include "common/Text.h"

namespace {

// White space at both ends of a field value: spaces, tabs and the other horizontal spaces.
QString trimHorizontal(QStringView text)
{
    auto horizontal
        = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && horizontal(text.at(begin)))
        ++begin;
    while (end > begin && horizontal(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin).toString();
}

} // namespace

void SSEParser::feed(const QByteArray &bytes, QList<SSEEvent> &out)
{
    for (const char byte : bytes) {
        if (byte == '\r') {
            endLine(out);
            m_afterCR = true;
        } else if (byte == '\n') {
            if (m_afterCR)
                m_afterCR = false;
            else
                endLine(out);
        } else {
            m_line.append(byte);
            m_afterCR = false;
        }
    }
}

void SSEParser::finish(QList<SSEEvent> &out)
{
    if (!m_dataLines.isEmpty())
        out.append(SSEEvent {m_eventName, m_dataLines.join(QLatin1Char('\n'))});
    *this = SSEParser();
}

void SSEParser::endLine(QList<SSEEvent> &out)
{
    const QString line = Text::strictUtf8(m_line).value_or(QString());
    m_line.clear();
    if (line.isEmpty()) {
        if (!m_dataLines.isEmpty()) {
            out.append(SSEEvent {m_eventName, m_dataLines.join(QLatin1Char('\n'))});
            m_eventName.reset();
            m_dataLines.clear();
        }
        return;
    }
    if (line.startsWith(QLatin1String("event:")))
        m_eventName = trimHorizontal(QStringView(line).mid(6));
    else if (line.startsWith(QLatin1String("data:")))
        m_dataLines.append(trimHorizontal(QStringView(line).mid(5)));
}
