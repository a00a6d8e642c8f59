#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Text helpers: character counts are user-perceived characters (grapheme clusters).
namespace Text {

qsizetype graphemeCount(const QString &text);
// min(graphemeCount(text), limit), reading no further than it needs to.
qsizetype graphemeCountUpTo(QStringView text, qsizetype limit);

// The first `count` user-perceived characters; never splits a surrogate pair or cluster.
QString graphemePrefix(const QString &text, qsizetype count);

// The last boundary between user-perceived characters at or before `position` (0 < position <
// size), judged from a short stretch around it so that a long text costs no more than a short
// one; a cluster longer than that stretch is cut between code points.
qsizetype graphemeBoundaryAtOrBefore(QStringView text, qsizetype position);

// Removes white space and line ends at both ends, Unicode-aware (U+3000 and friends included).
QString trimmed(const QString &text);
// The same cut as `trimmed`, as a view into `text`: nothing is copied.
QStringView trimmedView(QStringView text);

// The bytes as UTF-8 text; nothing when they are not valid UTF-8 (an incomplete sequence at
// the end included).
std::optional<QString> strictUtf8(const QByteArray &bytes);
// The same for bytes cut at a size limit: only an incomplete sequence at the very end (the
// character the cut split) is dropped; anything else that is not UTF-8 gives nothing.
std::optional<QString> strictUtf8Prefix(QByteArray bytes);
// The number of bytes at the end of `bytes` that begin a UTF-8 sequence they do not complete
// (the character a cut split); 0 when the last sequence is complete or the tail is no sequence.
qsizetype incompleteUtf8Tail(QByteArrayView bytes);

// The text as UTF-8 without loss; nothing when it holds a lone surrogate (not valid UTF-16).
std::optional<QByteArray> strictUtf8Bytes(const QString &text);

// Removes only spaces and tabs at both ends.
QString trimSpacesAndTabs(const QString &text);

// Removes Unicode space separators (U+3000 and U+00A0 included) and tabs at both ends; line
// breaks stay.
QString trimHorizontal(const QString &text);
// The same cut as `trimHorizontal`, as a view into `text`.
QStringView trimHorizontalView(QStringView text);

// Strict base-10 signed 64-bit parse: optional "+" or "-", then ASCII digits, nothing else.
std::optional<qint64> parseInt(const QString &text);

// The exact text "true" is true; anything else is false.
inline bool parseBool(const QString &text)
{
    return text == QLatin1String("true");
}

} // namespace Text
