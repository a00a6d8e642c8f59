#pragma once

// Message texts and times shared by the benchmarks that show or store chats.

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace BenchTexts {

// UTC text of a moment `second` seconds into 2026, as the application stores it.
inline QString timeAt(int second)
{
    return QDateTime::fromSecsSinceEpoch(1767225600 + second, QTimeZone::utc())
               .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + QLatin1Char('Z');
}

// Contents in a fixed rotation: short and long paragraphs in both languages with inline
// Markdown and mentions, headings, lists, code blocks and tables.
inline QString mixedContent(int i)
{
    switch (i % 8) {
    case 0:
        return QStringLiteral(
            "@Critic この設計案についてどう思いますか？ 特に `SessionStore` の扱いが気になります (%1)")
            .arg(i);
    case 1:
        return QStringLiteral(
            "## レビュー結果 %1\n\n全体として **良い構成** です。ただし `snake_case` の命名が"
            "混在しているので、*統一* したほうが読みやすくなります。\n\n"
            "- 入力の検証を追加する\n- エラーメッセージを日本語にする\n- テストを増やす")
            .arg(i);
    case 2:
        return QStringLiteral("Message %1: I looked at the **storage layer** and the `transaction` helper. "
                              "The retry loop should back off, and ~~the old cache~~ can go. See "
                              "[the notes](https://example.com/notes) for details.")
            .arg(i);
    case 3:
        return QStringLiteral("了解しました。%1 番の件は明日までに対応します。").arg(i);
    case 4:
        return QStringLiteral(
            "Here is the fix for case %1:\n\n```cpp\nint main()\n{\n    return run(argc, argv);\n}\n```\n\n"
            "それから、@Writer さんにドキュメントの更新をお願いします。")
            .arg(i);
    case 5:
        return QStringLiteral("| 項目 | 評価 | comment |\n|---|---|---|\n| 可読性 | ◎ | clear names |\n"
                              "| 性能 | ○ | row %1 is slow |\n| 保守性 | △ | split the file |")
            .arg(i);
    case 6:
        return (QStringLiteral(
                   "長い段落のテキストです。日本語と English words が混ざった文章で、折り返しを確かめます。")
                       .repeated(6))
            + QStringLiteral(" (%1)").arg(i);
    default:
        return QStringLiteral("> 引用: the previous answer was right about %1.\n\nThanks, **agreed**.")
            .arg(i);
    }
}

} // namespace BenchTexts
