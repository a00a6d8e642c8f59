#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// What the hover preview of a workspace file shows, built from the file alone; safe on any
// thread, and meant to run off the GUI thread each time the preview opens.
namespace FilePreview {

inline constexpr int kMaxLines = 30;
inline constexpr qsizetype kMaxTextBytes = 64 * 1024;
// The image area in pixels (times the device pixel ratio for the decoded picture).
inline constexpr QSize kImageBox {320, 240};

struct Content
{
    enum class Kind {
        Image, // `image`, fitted to the box
        Text, // `text`; `truncated` when more follows (shown with "\n...")
        Unreadable, // a text file that cannot be read as UTF-8
        Unsupported, // no preview for this kind of entry
    };
    Kind kind = Kind::Unsupported;
    QImage image;
    QString text;
    bool truncated = false;

    // The text as shown: with "\n..." after it when it was cut.
    QString shownText() const { return truncated ? text + QStringLiteral("\n...") : text; }
};

// The extensions previewed as images and as text (lower case).
bool isImageExtension(const QString &extension);
bool isTextExtension(const QString &extension);

// The preview of the entry at `path` named `fileName` (whose extension decides what is tried):
// an image when it decodes (SVG drawn by Qt Svg), else text for a text extension, else
// unsupported. Only what opening the file would open is read: it must exist and, with symbolic
// links resolved, lie inside `workspacePath` (ChatOpener's workspace rule); anything else is
// treated as gone (unreadable for a text extension, unsupported otherwise). Only regular files
// are read; text stops at the 30th line break or 64 KiB and must be strict UTF-8 (a character
// cut by the byte limit is dropped).
Content build(
    const QString &path, const QString &fileName, const QString &workspacePath, qreal devicePixelRatio = 1.0);

} // namespace FilePreview
