/*
 * Builds a connector sheet screen's shared frame: the given top widget, a divider, a scrolling
 * body, another divider, and a footer with a cancel button, returning the body and footer layouts
 * and the button for each screen to fill.
 */
#include "ui/connectors/ConnectorSheetFrame.h"

#include "ui/common/ViewParts.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

ConnectorSheetFrame ConnectorSheetFrame::build(
    QWidget *screen, QWidget *top, QMargins bodyMargins, int bodySpacing)
{
    ConnectorSheetFrame frame;
    auto *column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(top);
    column->addWidget(ViewParts::divider(screen));

    auto *scroll = new QScrollArea(screen);
    // The content widget follows the viewport width, so with no horizontal bar the body only
    // scrolls vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    frame.body = new QVBoxLayout(content);
    frame.body->setContentsMargins(bodyMargins);
    frame.body->setSpacing(bodySpacing);
    scroll->setWidget(content);
    // Stretch 1 gives the scroll area all the height the top and footer leave.
    column->addWidget(scroll, 1);
    column->addWidget(ViewParts::divider(screen));

    frame.footer = new QHBoxLayout();
    frame.footer->setContentsMargins(16, 12, 16, 12);
    frame.cancel = new QPushButton(QCoreApplication::translate("ConnectorSheetFrame", "キャンセル"), screen);
    frame.cancel->setObjectName(QStringLiteral("cancelButton"));
    frame.footer->addWidget(frame.cancel);
    // Buttons a screen adds after this stretch sit at the footer's right end.
    frame.footer->addStretch(1);
    column->addLayout(frame.footer);
    return frame;
}
