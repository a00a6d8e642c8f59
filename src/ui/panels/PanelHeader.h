#pragma once

#include <QString>

class QHBoxLayout;
class QLabel;
class QWidget;

// A side panel's header row (12 pixels from the sides, 8 above and below, items 6 apart): a
// symbol label, the bold 13-pixel title (named "title") and flexible space. The panel adds its
// badges and buttons after it and sets the symbol's picture when it styles itself.
struct PanelHeader
{
    QHBoxLayout *row = nullptr;
    QLabel *symbol = nullptr;
    QLabel *title = nullptr;

    static PanelHeader make(const QString &title, QWidget *parent);
};
