#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QToolButton;
class QWidget;

// Pieces the process monitor's rows and the process detail sheet share.
namespace ProcessLogParts {

// Puts the text on the clipboard as plain text; reports nothing.
void copyToClipboard(const QString &text);

// A borderless button showing the copy symbol at `size` pixels in the secondary colour.
QToolButton *copyButton(int size, const QString &toolTip, QWidget *parent);

// A field value: monospaced at `pixelSize`, selectable, wrapping, in the primary text colour.
QLabel *valueLabel(const QString &text, int pixelSize, QWidget *parent);

// A field's label at `pixelSize` medium weight in the secondary colour, in a column of
// `width` pixels, aligned to its trailing edge.
QLabel *fieldLabel(const QString &text, int pixelSize, int width, QWidget *parent);

} // namespace ProcessLogParts
