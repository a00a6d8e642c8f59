#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One block of a chat message's Markdown text, in reading order. Only the members of the
// block's kind are meaningful; the others keep their empty values.
struct ContentBlock
{
    enum class Kind {
        Text, // a paragraph; inline Markdown still unparsed
        Code, // a fenced code block
        Heading,
        Table,
        Blockquote,
        HorizontalRule,
    };

    Kind kind = Kind::Text;
    QString text; // Text, Code (the code), Heading, Blockquote
    std::optional<QString> language; // Code: the rest of the opening fence line, absent when empty
    int level = 0; // Heading: 1 to 6
    QStringList headers; // Table: the cells of the first line
    QList<QStringList> rows; // Table: the cells of each data line, as long as they came

    static ContentBlock paragraph(const QString &text) { return {Kind::Text, text, {}, 0, {}, {}}; }
    static ContentBlock code(const QString &code, const std::optional<QString> &language)
    {
        return {Kind::Code, code, language, 0, {}, {}};
    }
    static ContentBlock heading(const QString &text, int level)
    {
        return {Kind::Heading, text, {}, level, {}, {}};
    }
    static ContentBlock table(const QStringList &headers, const QList<QStringList> &rows)
    {
        return {Kind::Table, {}, {}, 0, headers, rows};
    }
    static ContentBlock blockquote(const QString &text) { return {Kind::Blockquote, text, {}, 0, {}, {}}; }
    static ContentBlock horizontalRule() { return {Kind::HorizontalRule, {}, {}, 0, {}, {}}; }

    bool operator==(const ContentBlock &) const = default;
};
