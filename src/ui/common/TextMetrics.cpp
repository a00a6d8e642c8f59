#include "ui/common/TextMetrics.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace TextMetrics {

int lineHeight(const QString &text, const QFont &font)
{
    int height = QFontMetrics(font).height();
    if (text.isEmpty())
        return height;
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout(); // lays the line out: its height is known only from here on
    if (line.isValid())
        height = std::max(height, int(std::ceil(line.height())));
    return height;
}

int advance(const QString &text, const QFont &font)
{
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

} // namespace TextMetrics
