#include "clients/SSEParser.h"

#include "common/Text.h"

#include <QStringDecoder>

#include <cstring>
#include <utility>

namespace {

// The end of the longest prefix of [begin, end) that is well-formed UTF-8 (Unicode's table
// of well-formed byte sequences: no overlong forms, no surrogates, nothing above U+10FFFF). A
// sequence cut off by `end` counts as well-formed: the next piece may complete it.
const char *validUtf8Until(const char *begin, const char *end)
{
    const auto *p = reinterpret_cast<const unsigned char *>(begin);
    const auto *const stop = reinterpret_cast<const unsigned char *>(end);
    while (p != stop) {
        // ASCII, eight bytes at a time.
        while (stop - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, sizeof word);
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p == stop)
            break;
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF; // bounds of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return reinterpret_cast<const char *>(p);
        }
        for (int i = 1; i < length; ++i) {
            if (p + i == stop)
                return end; // cut off by the end of the piece
            const unsigned char next = p[i];
            const bool ok = i == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
            if (!ok)
                return reinterpret_cast<const char *>(p);
        }
        p += length;
    }
    return end;
}

// The first CR or LF in [begin, end), or `end`. Eight bytes at a time: a byte of `word` is
// CR or LF where the word XORed with that byte repeated has a zero byte.
const char *lineEnd(const char *begin, const char *end)
{
    constexpr quint64 kOnes = 0x0101010101010101ULL;
    constexpr quint64 kHighs = 0x8080808080808080ULL;
    const auto hasZeroByte = [](quint64 word) { return (word - kOnes) & ~word & kHighs; };
    const char *p = begin;
    while (end - p >= 8) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        if (hasZeroByte(word ^ (kOnes * '\n')) | hasZeroByte(word ^ (kOnes * '\r')))
            break;
        p += 8;
    }
    while (p != end && *p != '\n' && *p != '\r')
        ++p;
    return p;
}

bool hasPrefix(QByteArrayView text, const char *prefix, qsizetype length)
{
    return text.size() >= length && std::memcmp(text.data(), prefix, size_t(length)) == 0;
}

bool isValidUtf8(QByteArrayView bytes)
{
    const char *const end = bytes.data() + bytes.size();
    if (validUtf8Until(bytes.data(), end) != end)
        return false;
    // A sequence cut off by the end of the line is not well-formed.
    return Text::incompleteUtf8Tail(bytes) == 0;
}

// The length of the horizontal white space (tab or a Unicode space separator) that begins or
// ends `text`, which is valid UTF-8; 0 when there is none.
qsizetype leadingSpace(QByteArrayView text)
{
    if (text.isEmpty())
        return 0;
    const auto at
        = [&text](qsizetype i) { return i < text.size() ? static_cast<unsigned char>(text.at(i)) : 0; };
    switch (at(0)) {
    case 0x20:
    case 0x09:
        return 1;
    case 0xC2: // U+00A0
        return at(1) == 0xA0 ? 2 : 0;
    case 0xE1: // U+1680
        return at(1) == 0x9A && at(2) == 0x80 ? 3 : 0;
    case 0xE2: // U+2000–U+200A, U+202F, U+205F
        if (at(1) == 0x80 && ((at(2) >= 0x80 && at(2) <= 0x8A) || at(2) == 0xAF))
            return 3;
        return at(1) == 0x81 && at(2) == 0x9F ? 3 : 0;
    case 0xE3: // U+3000
        return at(1) == 0x80 && at(2) == 0x80 ? 3 : 0;
    default:
        return 0;
    }
}

qsizetype trailingSpace(QByteArrayView text)
{
    const qsizetype size = text.size();
    if (size == 0)
        return 0;
    const auto last = static_cast<unsigned char>(text.at(size - 1));
    if (last == 0x20 || last == 0x09)
        return 1;
    if (last < 0x80)
        return 0;
    // A space separator of two or three bytes ends the text when its encoding does.
    for (const qsizetype length : {qsizetype(2), qsizetype(3)}) {
        if (size >= length && leadingSpace(text.last(length)) == length)
            return length;
    }
    return 0;
}

QByteArrayView trimmed(QByteArrayView text)
{
    while (const qsizetype space = leadingSpace(text))
        text = text.sliced(space);
    while (const qsizetype space = trailingSpace(text))
        text = text.chopped(space);
    return text;
}

constexpr char kBom[] = "\xEF\xBB\xBF";

// Valid UTF-8 as text, a byte order mark at its start included (fromUtf8 would drop it).
QString decoded(QByteArrayView utf8)
{
    if (!utf8.startsWith(QByteArrayView(kBom, 3)))
        return QString::fromUtf8(utf8);
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

} // namespace

void SSEParser::feed(const QByteArray &bytes, QList<SSEEvent> &out)
{
    if (bytes.isEmpty())
        return;
    const char *next = bytes.constBegin();
    const char *const end = bytes.constEnd();
    // The LF of a CR LF pair split between two pieces.
    if (std::exchange(m_afterCR, false) && *next == '\n')
        ++next;
    // Lines that end before `validUntil` are valid UTF-8; a line that reaches past it is not,
    // and the check resumes after that line. Most pieces are checked in one pass.
    const char *validUntil = validUtf8Until(next, end);
    while (next != end) {
        const char *const lineEnd = ::lineEnd(next, end);
        if (lineEnd == end) {
            m_partial.append(next, end - next);
            return;
        }
        if (m_partial.isEmpty()) {
            endLine(QByteArrayView(next, lineEnd - next), lineEnd <= validUntil, out);
        } else {
            // A line begun in an earlier piece is checked whole.
            m_partial.append(next, lineEnd - next);
            endLine(m_partial, isValidUtf8(m_partial), out);
            m_partial.truncate(0);
        }
        const char *const lineStart = next;
        next = lineEnd + 1;
        if (*lineEnd == '\r') {
            if (next == end)
                m_afterCR = true;
            else if (*next == '\n')
                ++next;
        }
        if (validUntil < lineEnd && validUntil >= lineStart)
            validUntil = validUtf8Until(next, end);
    }
}

void SSEParser::finish(QList<SSEEvent> &out)
{
    if (m_hasData)
        out.append(SSEEvent {m_eventName, decoded(m_data)});
    *this = SSEParser();
}

void SSEParser::endBlock(QList<SSEEvent> &out)
{
    // A block without data sends nothing, and its name carries over to the next block.
    if (!std::exchange(m_hasData, false))
        return;
    out.append(SSEEvent {std::exchange(m_eventName, std::nullopt), decoded(m_data)});
    m_data.truncate(0);
}

void SSEParser::endLine(QByteArrayView line, bool valid, QList<SSEEvent> &out)
{
    if (!line.isEmpty() && line.front() == kBom[0] && hasPrefix(line, kBom, 3))
        line = line.sliced(3);
    if (!valid || line.isEmpty()) {
        endBlock(out);
        return;
    }
    if (line.front() == 'd' && hasPrefix(line, "data:", 5)) {
        const QByteArrayView value = trimmed(line.sliced(5));
        if (std::exchange(m_hasData, true))
            m_data.append('\n');
        m_data.append(value);
    } else if (line.front() == 'e' && hasPrefix(line, "event:", 6)) {
        const QByteArrayView name = trimmed(line.sliced(6));
        if (name != QByteArrayView(m_lastNameBytes)) {
            m_lastNameBytes.truncate(0);
            m_lastNameBytes.append(name);
            m_lastName = decoded(name);
        }
        m_eventName = m_lastName;
    }
}
