#pragma once

#include "model/MessageAttachment.h"
#include "ui/chat/ChatEnvironment.h"

#include <QWidget>

class ChatImageView;
class FileCardView;

// One attachment of a message: its picture (fitted in 300×200) when it is an image type with
// a stored file Qt can read, else a file card. A click opens the stored file through the
// chat's opener; without a stored path nothing happens.
class AttachmentCardView : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kImageBounds {300, 200};

    AttachmentCardView(
        MessageAttachment attachment, const ChatEnvironment &environment, QWidget *parent = nullptr);

    // Exactly one of these is set.
    ChatImageView *imageView() const { return m_image; }
    FileCardView *fileCard() const { return m_file; }
    // A file card takes the width it is given; a picture keeps its own.
    bool widens() const { return m_file != nullptr; }

    void open();

private:
    MessageAttachment m_attachment;
    ChatOpener *m_opener = nullptr;
    ChatImageView *m_image = nullptr;
    FileCardView *m_file = nullptr;
};
