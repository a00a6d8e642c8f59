/*
 * Turns a user's search text into a full-text MATCH expression plus LIKE patterns. The text is
 * trimmed and split at white space. A term containing a CJK character, or having no letter or
 * digit, becomes an escaped %term% pattern; every other term becomes a quoted full-text string,
 * the last one a prefix match. MessageRepository::search requires all of them together.
 */
#include "storage/MessageSearchQuery.h"

#include "common/Text.h"

namespace {

QStringList splitAtBlanks(const QString &text)
{
    QStringList terms;
    QString current;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!current.isEmpty())
                terms.append(std::exchange(current, QString()));
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        terms.append(current);
    return terms;
}

bool isCjk(char32_t codePoint)
{
    switch (QChar::script(codePoint)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
        return true;
    default:
        return false;
    }
}

QString ftsString(const QString &term)
{
    QString quoted = term;
    // Doubling quotes keeps a term one string: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString likePattern(const QString &term)
{
    QString escaped;
    escaped.reserve(term.size() + 2);
    // Wildcards and the escape character are escaped before wrapping in %, so 50% becomes %50\%%
    // and matches the literal text anywhere in the content.
    escaped.append(QLatin1Char('%'));
    for (const QChar c : term) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    escaped.append(QLatin1Char('%'));
    return escaped;
}

} // namespace

MessageSearchQuery::MessageSearchQuery(const QString &userText)
{
    const QStringList terms = splitAtBlanks(Text::trimmed(userText));
    QStringList ftsTerms;
    for (qsizetype i = 0; i < terms.size(); ++i) {
        const QString &term = terms.at(i);
        if (needsSubstringMatch(term)) {
            m_likePatterns.append(likePattern(term));
            continue;
        }
        const bool isLast = i == terms.size() - 1;
        // Only the last full-text term gets *, so "hello wor" becomes "hello" "wor"* and also
        // finds words beginning with wor.
        ftsTerms.append(isLast ? ftsString(term) + QLatin1Char('*') : ftsString(term));
    }
    m_matchExpression = ftsTerms.join(QLatin1Char(' '));
}

bool MessageSearchQuery::needsSubstringMatch(const QString &term)
{
    bool hasLetterOrDigit = false;
    // One CJK code point is enough to send the term to substring matching; a term of punctuation
    // only, such as ->, also gets it because no letter or digit is found.
    for (const char32_t codePoint : term.toUcs4()) {
        if (isCjk(codePoint))
            return true;
        hasLetterOrDigit = hasLetterOrDigit || QChar::isLetterOrNumber(codePoint);
    }
    return !hasLetterOrDigit;
}
