#pragma once

#include "ui/common/ThemeColors.h"

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QSvgRenderer;

// The application's symbols: our own monochrome drawings bundled as resources, named like the
// symbols the screens ask for ("trash", "chevron.down", ...), recoloured at paint time. No
// icon theme of the desktop is consulted.
namespace Icons {

// In the palette's text colour, following theme switches.
QIcon icon(const QString &name);
// In a token colour of the current scheme.
QIcon icon(const QString &name, ColorToken token);
QIcon icon(const QString &name, const QColor &colour);

// A symbol drawn once per name, colour, side and pixel ratio, for painters that draw it often.
QPixmap pixmap(const QString &name, const QColor &colour, int side, qreal ratio);

bool contains(const QString &name);
// Every bundled symbol name.
QStringList names();
// The application's own icon (also the window icon).
QIcon appIcon();

// The drawing at `path` (a resource), parsed once per thread however often and in whatever
// sizes and colours it is drawn: parsing costs more than drawing these small files. Per
// thread, as the renderers are objects of their thread.
QSvgRenderer &parsedDrawing(const QString &path);

} // namespace Icons
