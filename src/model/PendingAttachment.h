#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A file or pasted image waiting in the input field until its message is sent. Held in
// memory only.
struct PendingAttachment
{
    QString id; // made when the attachment is added
    QString fileName; // shown in the input field, stored as the attachment's file name
    std::optional<QString> filePath; // the chosen or dropped local file; absent for pasted data
    // An encoded preview image (PNG); the core library keeps images as bytes and the view
    // decodes them.
    std::optional<QByteArray> thumbnail;
    // The bytes of a pasted image, saved as a file when the message is sent.
    std::optional<QByteArray> imageData;

    bool operator==(const PendingAttachment &) const = default;
};
