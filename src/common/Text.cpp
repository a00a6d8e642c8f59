#include "common/Text.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <array>
#include <algorithm>
#include <limits>
#include <unicode/ubrk.h>

namespace Text {

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

qsizetype incompleteUtf8Tail(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for the lead
        qsizetype needed = 0;
        if ((byte & 0xE0) == 0xC0)
            needed = 2;
        else if ((byte & 0xF0) == 0xE0)
            needed = 3;
        else if ((byte & 0xF8) == 0xF0)
            needed = 4;
        return needed > back ? back : 0;
    }
    return 0;
}

std::optional<QString> strictUtf8Prefix(QByteArray bytes)
{
    bytes.chop(incompleteUtf8Tail(bytes));
    return strictUtf8(bytes);
}

std::optional<QByteArray> strictUtf8Bytes(const QString &text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= size || !text.at(i + 1).isLowSurrogate())
                return std::nullopt;
            ++i;
        } else if (c.isLowSurrogate()) {
            return std::nullopt;
        }
    }
    return text.toUtf8();
}

namespace {

// A code unit that is a whole user-perceived character on its own and joins no neighbour that
// is such a unit too: grapheme break property Other, Control (not CR) or LF, or a precomposed
// Hangul syllable, in the blocks chat text is mostly made of (ASCII, Latin, punctuation, symbols,
// kana, CJK, Hangul, full-width forms). Combining marks, joiners, surrogates, CR, jamo and every
// block not listed are left to the full rules.
constexpr bool standsAloneByBlock(char16_t c)
{
    if (c < 0x0300)
        return c != u'\r';
    if (c < 0x2010) // combining marks, scripts with marks, spaces and joiners of 2000-200F
        return false;
    if (c < 0x2060) // dashes, quotes, ellipsis, line and paragraph separators
        return true;
    if (c < 0x2190) // invisible operators, super- and subscripts, currency, combining marks
        return false;
    if (c < 0x2C00) // arrows, mathematical and technical symbols, shapes, dingbats
        return true;
    if (c < 0x3000)
        return false;
    if (c < 0x302A) // CJK punctuation
        return true;
    if (c < 0x3030) // ideographic tone marks (Extend)
        return false;
    if (c < 0x3099) // hiragana
        return true;
    if (c < 0x309B) // combining voiced sound marks (Extend)
        return false;
    if (c < 0x3100) // katakana
        return true;
    if (c < 0x3400)
        return false;
    if (c < 0xA000) // CJK ideographs and extension A, hexagram symbols
        return true;
    if (c < 0xAC00)
        return false;
    if (c < 0xD7A4) // Hangul syllables (LV and LVT join only jamo)
        return true;
    if (c < 0xFF01)
        return false;
    if (c < 0xFF9E) // full-width forms and half-width katakana before the sound marks
        return true;
    if (c < 0xFFE0)
        return false;
    return c < 0xFFEF; // full-width signs
}

// The same as a bit per code unit, looked up once per unit of every counted text.
constexpr std::array<quint64, 1024> kStandsAlone = [] {
    std::array<quint64, 1024> bits {};
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (standsAloneByBlock(char16_t(c)))
            bits[c >> 6] |= quint64(1) << (c & 63);
    }
    return bits;
}();

inline bool standsAlone(char16_t c)
{
    return (kStandsAlone[c >> 6] >> (c & 63)) & 1;
}

// ICU's character break iterator, one per thread, reused for every stretch: opening one costs
// far more than measuring a short stretch.
class CharacterBreaks
{
public:
    CharacterBreaks()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_FAILURE(status))
            m_iterator = nullptr;
    }
    ~CharacterBreaks()
    {
        if (m_iterator)
            ubrk_close(m_iterator);
    }
    CharacterBreaks(const CharacterBreaks &) = delete;
    CharacterBreaks &operator=(const CharacterBreaks &) = delete;

    // Over `text` from its start, or null when ICU cannot measure it.
    UBreakIterator *over(QStringView text)
    {
        if (!m_iterator || text.size() > std::numeric_limits<int32_t>::max())
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        ubrk_setText(
            m_iterator, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status);
        return U_SUCCESS(status) ? m_iterator : nullptr;
    }

private:
    UBreakIterator *m_iterator = nullptr;
};

// Calls `visit` with the end of each user-perceived character (extended grapheme cluster) in
// order until it returns false. Between two units that stand alone there is always a boundary,
// so only the stretches around other units need the full rules, each measured on its own.
template<typename Visit> void forEachGrapheme(QStringView text, Visit visit)
{
    thread_local CharacterBreaks breaks;
    const qsizetype size = text.size();
    const char16_t *units = text.utf16();
    auto alone = [units](qsizetype i) { return standsAlone(units[i]); };
    qsizetype i = 0;
    bool here = size > 0 && alone(0);
    while (i < size) {
        const bool next = i + 1 < size && alone(i + 1);
        if (here && (next || i + 1 == size)) {
            ++i;
            here = next;
            if (!visit(i))
                return;
            continue;
        }
        qsizetype end = i + 1;
        while (end < size && !(alone(end - 1) && alone(end)))
            ++end;
        const QStringView stretch = text.mid(i, end - i);
        if (UBreakIterator *iterator = breaks.over(stretch)) {
            ubrk_first(iterator);
            for (int32_t next = ubrk_next(iterator); next != UBRK_DONE; next = ubrk_next(iterator)) {
                if (!visit(i + next))
                    return;
            }
        } else {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, stretch.data(), stretch.size());
            for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
                if (!visit(i + next))
                    return;
            }
        }
        i = end;
        here = i < size && alone(i);
    }
}

} // namespace

qsizetype graphemeCount(const QString &text)
{
    qsizetype count = 0;
    forEachGrapheme(text, [&count](qsizetype) {
        ++count;
        return true;
    });
    return count;
}

qsizetype graphemeCountUpTo(QStringView text, qsizetype limit)
{
    qsizetype count = 0;
    if (limit > 0) {
        forEachGrapheme(text, [&count, limit](qsizetype) { return ++count < limit; });
    }
    return count;
}

QString graphemePrefix(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    qsizetype seen = 0;
    qsizetype position = text.size();
    forEachGrapheme(text, [&](qsizetype end) {
        if (++seen < count)
            return true;
        position = end;
        return false;
    });
    return position == text.size() ? text : text.left(position);
}

qsizetype graphemeBoundaryAtOrBefore(QStringView text, qsizetype position)
{
    constexpr qsizetype kReach = 64;
    if (position <= 0 || position >= text.size())
        return std::clamp<qsizetype>(position, 0, text.size());
    const qsizetype from = std::max<qsizetype>(0, position - kReach);
    const qsizetype to = std::min(text.size(), position + kReach);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.sliced(from, to - from));
    finder.setPosition(position - from);
    const qsizetype boundary = finder.isAtBoundary() ? position - from : finder.toPreviousBoundary();
    if (boundary > 0)
        return from + boundary;
    if (text.at(position).isLowSurrogate() && text.at(position - 1).isHighSurrogate())
        return position - 1;
    return position;
}

namespace {
bool isTrimmable(QChar c)
{
    return c.isSpace() || c == QChar(0x3000) || c == QChar(0x200B) || c == QChar(0xFEFF);
}
} // namespace

QString trimmed(const QString &text)
{
    const QStringView view = trimmedView(text);
    return view.size() == text.size() ? text : view.toString();
}

QStringView trimmedView(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmable(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmable(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString trimSpacesAndTabs(const QString &text)
{
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString trimHorizontal(const QString &text)
{
    const QStringView view = trimHorizontalView(text);
    return view.size() == text.size() ? text : view.toString();
}

QStringView trimHorizontalView(QStringView text)
{
    auto horizontal
        = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && horizontal(text.at(begin)))
        ++begin;
    while (end > begin && horizontal(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<qint64> parseInt(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate as a negative number so that the minimum value parses without overflow.
    qint64 value = 0;
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        if (value < (kMin + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    if (value == kMin)
        return std::nullopt;
    return -value;
}

} // namespace Text
