#pragma once

#include <QString>
#include <QStringList>

// Turns the text a user typed into the search box into safe search conditions. The text is
// never FTS5 syntax: each blank-separated term becomes a quoted FTS5 string (the last one a
// prefix), so operators, quotes, brackets and hyphens in it are just characters. Terms the
// unicode61 tokenizer cannot find on their own (CJK text, which it keeps inside longer tokens,
// and terms without any letter or digit) become LIKE substring patterns instead. Every term
// must occur.
class MessageSearchQuery
{
public:
    explicit MessageSearchQuery(const QString &userText);

    // No terms at all: the text was empty or blanks only.
    bool isEmpty() const { return m_matchExpression.isEmpty() && m_likePatterns.isEmpty(); }
    // The FTS5 MATCH expression; empty when every term is matched as a substring.
    const QString &matchExpression() const { return m_matchExpression; }
    // Patterns for `content LIKE ? ESCAPE '\'`, with %, _ and \ escaped.
    const QStringList &likePatterns() const { return m_likePatterns; }

    static bool needsSubstringMatch(const QString &term);

private:
    QString m_matchExpression;
    QStringList m_likePatterns;
};
