/*
 * Maps each export format to how the export sheet shows and saves it: a translated name, a symbol
 * name, the file extension and the save-dialog filter. Markdown and minutes share the md extension
 * and filter, so only their name and symbol tell them apart.
 */
#include "ui/export/ExportFileFormat.h"

#include <QCoreApplication>

ExportFileFormat ExportFileFormat::of(ExportFormat format)
{
    const QString markdownFilter = QStringLiteral("Markdown (*.md)");
    switch (format) {
    case ExportFormat::Markdown:
        return {QCoreApplication::translate("ExportFileFormat", "Markdown"), QStringLiteral("doc.text"),
            QStringLiteral("md"), markdownFilter};
    case ExportFormat::Html:
        return {QCoreApplication::translate("ExportFileFormat", "HTML"), QStringLiteral("globe"),
            QStringLiteral("html"), QStringLiteral("HTML (*.html *.htm)")};
    case ExportFormat::Minutes:
        return {QCoreApplication::translate("ExportFileFormat", "議事録"), QStringLiteral("list.clipboard"),
            QStringLiteral("md"), markdownFilter};
    }
    // Reached only for a value that is none of the three cases, which gets all-empty fields.
    return {};
}
