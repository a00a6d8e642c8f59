#pragma once

#include <QUrl>

// Opens a link in the user's default handler (the browser for http and https). Core services
// take it from outside because the desktop layer lives in the GUI library.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    // Whether the desktop accepted the request; it says nothing about the page loading.
    virtual bool openUrl(const QUrl &url) = 0;
};
