#pragma once

#include "ui/export/ExportFormat.h"

#include <QString>

// How the export sheet presents and saves a format: the button's name and symbol, the file
// extension it proposes and the save dialog's filter.
struct ExportFileFormat
{
    QString name; // for the current language
    QString icon; // symbol name
    QString extension; // without the dot
    QString nameFilter; // "Markdown (*.md)"

    static ExportFileFormat of(ExportFormat format);
};
