#pragma once

#include <QString>
#include <QStringList>

// The text that describes a turn's attachments to a model.
namespace AttachmentText {

// A file name fit to quote in a prompt: line breaks and control characters become "_", so a
// name cannot start lines of its own there. The copy in a working folder takes the same name.
QString promptSafeName(const QString &name);

// For the on-device model: UTF-8 text files of at most 50,000 characters inline, others by
// name and size. Empty for no attachments.
QString attachmentSection(const QStringList &paths);

// For a command-line run: copies each file into `workingFolder` (replacing a file of the same
// name) and describes it by its "./" path, inlining text files of at most 50,000 characters.
// A copy that fails is noted in the text and logged. Empty for no attachments.
QString sandboxAttachmentSection(const QStringList &paths, const QString &workingFolder);

// A size as the attachment texts write it.
QString sizeText(qint64 bytes);

} // namespace AttachmentText
