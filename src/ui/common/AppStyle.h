#pragma once

#include <QProxyStyle>

// The Fusion style, with the standard icons the main window asks for when it is built (the menu
// bar's overflow arrows) drawn from our own symbols. Fusion's own are PNG files, and reading
// the first PNG loads every image-format plugin installed, which a start should not pay for.
class AppStyle : public QProxyStyle
{
    Q_OBJECT

public:
    AppStyle();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option = nullptr,
        const QWidget *widget = nullptr) const override;
    // Alerts get a reading width for their informative text (AlertLayout).
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
};
