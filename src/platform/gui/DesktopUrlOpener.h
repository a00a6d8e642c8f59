#pragma once

#include "platform/UrlOpener.h"

// Opens links through the desktop's URL handlers (xdg-open and the portal under the hood).
class DesktopUrlOpener final : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override;
};
