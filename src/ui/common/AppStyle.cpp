/*
 * Wraps Fusion in a proxy style that swaps the two toolbar extension icons for our own symbols,
 * and applies the alert width rule while polishing every widget.
 */
#include "ui/common/AppStyle.h"

#include "ui/common/AlertLayout.h"
#include "ui/common/Icons.h"

#include <QStyleFactory>

AppStyle::AppStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

QIcon AppStyle::standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const
{
    switch (icon) {
    case SP_ToolBarHorizontalExtensionButton:
        return Icons::icon(QStringLiteral("chevron.right"));
    case SP_ToolBarVerticalExtensionButton:
        return Icons::icon(QStringLiteral("chevron.down"));
    default:
        return QProxyStyle::standardIcon(icon, option, widget);
    }
}

void AppStyle::polish(QWidget *widget)
{
    // Fusion polishes first, so AlertLayout sees the widget as Fusion left it.
    QProxyStyle::polish(widget);
    AlertLayout::polish(widget);
}
