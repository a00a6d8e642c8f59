/*
 * Converts export formats to and from their raw strings and supplies each format's translated
 * one-sentence description. fromRawValue walks allCases and compares against rawValue, so a round
 * trip works only while the case list and every switch name the same cases.
 */
#include "ui/export/ExportFormat.h"

#include <QCoreApplication>

std::optional<ExportFormat> ExportFormat::fromRawValue(const QString &raw)
{
    // A linear scan over the cases; comparison is exact, so "Markdown" or " html" yields no
    // format.
    for (const ExportFormat format : allCases()) {
        if (format.rawValue() == raw)
            return format;
    }
    return std::nullopt;
}

const QList<ExportFormat> &ExportFormat::allCases()
{
    static const QList<ExportFormat> cases = {Markdown, Html, Minutes};
    return cases;
}

QString ExportFormat::rawValue() const
{
    switch (m_value) {
    case Markdown:
        return QStringLiteral("markdown");
    case Html:
        return QStringLiteral("html");
    case Minutes:
        return QStringLiteral("minutes");
    }
    // Returns an empty string for a value outside the enum, which then matches no raw text in
    // fromRawValue.
    return {};
}

QString ExportFormat::descriptionText() const
{
    switch (m_value) {
    case Markdown:
        return QCoreApplication::translate("ExportFormat",
            "シンプルなMarkdown形式でエクスポートします。他のツールへの貼り付けに適しています。");
    case Html:
        return QCoreApplication::translate("ExportFormat",
            "スタイル付きHTML形式でエクスポートします。ブラウザでの閲覧や印刷に適しています。");
    case Minutes:
        return QCoreApplication::translate("ExportFormat",
            "構造化された議事録形式でエクスポートします。議論の要約、決定事項、参加者の立場をまとめます。");
    }
    return {};
}
