/*
 * Hands each URL to QDesktopServices and returns whether it was accepted.
 */
#include "platform/gui/DesktopUrlOpener.h"

#include <QDesktopServices>

bool DesktopUrlOpener::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
