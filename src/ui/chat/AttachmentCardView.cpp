/*
 * Chooses, once at construction, between a picture view and a file card for one attachment. Either
 * one's click is routed to open, which passes the stored path to the opener taken from the
 * environment.
 */
#include "ui/chat/AttachmentCardView.h"

#include "ui/chat/ChatImageCache.h"
#include "ui/chat/ChatImageView.h"
#include "ui/chat/ChatOpener.h"
#include "ui/chat/FileCardView.h"
#include "ui/chat/FileDisplay.h"

#include <QVBoxLayout>

AttachmentCardView::AttachmentCardView(
    MessageAttachment attachment, const ChatEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_attachment(std::move(attachment))
    , m_opener(environment.opener)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QSize imageSize;
    // Only image MIME types with a stored path are measured. Any other attachment keeps an invalid
    // size, which sends it to the file card.
    if (m_attachment.mimeType.startsWith(QLatin1String("image/")) && m_attachment.filePath)
        imageSize = ChatImageCache::imageSize(*m_attachment.filePath);
    if (imageSize.isValid()) {
        // An image cache supplied by the environment takes precedence over the shared cache.
        ChatImageCache &cache = environment.images ? *environment.images : ChatImageCache::shared();
        // The picture is scaled down into the 300×200 bounds by ChatImageCache::fitted.
        m_image = new ChatImageView(
            *m_attachment.filePath, ChatImageCache::fitted(imageSize, kImageBounds), cache, this);
        connect(m_image, &ChatImageView::clicked, this, &AttachmentCardView::open);
        layout->addWidget(m_image, 0, Qt::AlignLeft);
    } else {
        m_file = new FileCardView(QStringLiteral("doc.fill"), 20, ColorToken::SecondaryText,
            m_attachment.fileName, FileDisplay::formatFileSize(m_attachment.fileSize),
            ColorToken::SecondaryText, this);
        connect(m_file, &FileCardView::clicked, this, &AttachmentCardView::open);
        layout->addWidget(m_file);
    }
}

void AttachmentCardView::open()
{
    // Opening needs both an opener and a stored path; if either is missing, the click is ignored.
    if (m_opener && m_attachment.filePath)
        m_opener->openAttachment(*m_attachment.filePath);
}
