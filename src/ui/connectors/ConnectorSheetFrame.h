#pragma once

#include <QMargins>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The frame every screen of the connector sheet shares: its top part, a divider, a scrolling
// body, a divider and a footer row that starts with "キャンセル" and a flexible space.
struct ConnectorSheetFrame
{
    QVBoxLayout *body = nullptr; // inside the scroll area; ends with what the caller adds
    QHBoxLayout *footer = nullptr; // the caller's buttons go after the space
    QPushButton *cancel = nullptr;

    // Lays `screen` out around `top`.
    static ConnectorSheetFrame build(QWidget *screen, QWidget *top, QMargins bodyMargins, int bodySpacing);
};
