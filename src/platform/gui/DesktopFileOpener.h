#pragma once

#include "platform/FileOpener.h"

class UrlOpener;

// Opens files through the landed URL opener (file URLs), and reveals them with the session
// bus's org.freedesktop.FileManager1.ShowItems; when no file manager answers that, the parent
// folder is opened instead.
class DesktopFileOpener final : public FileOpener
{
public:
    // `urls` must outlive this object.
    explicit DesktopFileOpener(UrlOpener &urls);

    bool openFile(const QString &path) override;
    // Asks the file manager asynchronously; the fallback runs when the call fails.
    bool revealFile(const QString &path) override;

private:
    UrlOpener &m_urls;
};
