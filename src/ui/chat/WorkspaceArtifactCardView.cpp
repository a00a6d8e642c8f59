/*
 * Builds the card for a workspace file and sends its actions to the chat's opener. The constructor
 * picks one look by extension. An image whose size can be read becomes a fitted picture with a
 * footer. A video extension becomes an in-card player with the same footer. Everything else
 * becomes an orange file card. Clicks on the picture or the file card, and the context menu's
 * entry, go through open and reveal, which do nothing when the environment gave no opener.
 */
#include "ui/chat/WorkspaceArtifactCardView.h"

#include "ui/chat/ArtifactVideoView.h"
#include "ui/chat/ChatImageCache.h"
#include "ui/chat/ChatImageView.h"
#include "ui/chat/ChatOpener.h"
#include "ui/chat/ChatStyle.h"
#include "ui/chat/FileCardView.h"
#include "ui/chat/FileDisplay.h"
#include "ui/common/Icons.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

bool WorkspaceArtifactCardView::hasImageExtension(const QString &path)
{
    // Matching uses QFileInfo's suffix, the text after the last dot, lower-cased: photo.PNG
    // matches, while archive.tar.gz is tested as gz.
    static const QStringList kImageExtensions {QStringLiteral("png"), QStringLiteral("jpg"),
        QStringLiteral("jpeg"), QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("heic"),
        QStringLiteral("tiff"), QStringLiteral("bmp")};
    return kImageExtensions.contains(QFileInfo(path).suffix().toLower());
}

bool WorkspaceArtifactCardView::hasVideoExtension(const QString &path)
{
    static const QStringList kVideoExtensions {QStringLiteral("mp4"), QStringLiteral("mov"),
        QStringLiteral("m4v"), QStringLiteral("avi"), QStringLiteral("mkv")};
    return kVideoExtensions.contains(QFileInfo(path).suffix().toLower());
}

WorkspaceArtifactCardView::WorkspaceArtifactCardView(
    WorkspaceArtifact artifact, const ChatEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_artifact(std::move(artifact))
    , m_opener(environment.opener)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const QString symbol = FileDisplay::artifactIconName(m_artifact.filePath);
    const QString sizeText = FileDisplay::formatFileSize(m_artifact.fileSize);
    QSize imageSize;
    // Only files with an image extension are probed for a size. An image that cannot be read
    // leaves the size invalid and falls through to the video test and then to the file card.
    if (hasImageExtension(m_artifact.filePath))
        imageSize = ChatImageCache::imageSize(m_artifact.filePath);
    if (imageSize.isValid()) {
        // A cache supplied by the environment takes precedence; the shared cache is used
        // otherwise.
        ChatImageCache &cache = environment.images ? *environment.images : ChatImageCache::shared();
        m_image = new ChatImageView(
            m_artifact.filePath, ChatImageCache::fitted(imageSize, kImageBounds), cache, this);
        connect(m_image, &ChatImageView::clicked, this, &WorkspaceArtifactCardView::open);
        layout->addWidget(m_image, 0, Qt::AlignLeft);
        addFooter(layout, symbol, sizeText);
    } else if (hasVideoExtension(m_artifact.filePath)) {
        // A click on the picture does not open the file: the controls play it.
        m_video = new ArtifactVideoView(m_artifact.filePath, this);
        layout->addWidget(m_video, 0, Qt::AlignLeft);
        addFooter(layout, symbol, sizeText);
    } else {
        m_file = new FileCardView(
            symbol, 16, ColorToken::Orange, m_artifact.fileName, sizeText, ColorToken::Orange, this);
        connect(m_file, &FileCardView::clicked, this, &WorkspaceArtifactCardView::open);
        // Only this branch sets m_file, so widens() is true only for file cards.
        layout->addWidget(m_file);
    }
}

void WorkspaceArtifactCardView::addFooter(QBoxLayout *layout, const QString &symbol, const QString &sizeText)
{
    auto *footer = new QHBoxLayout;
    footer->setSpacing(4);
    auto *icon = new QLabel(this);
    // A 10 × 10 pixmap of the same symbol that the file card would show.
    icon->setPixmap(Icons::icon(symbol, ColorToken::Orange).pixmap(QSize(10, 10)));
    auto *name = new QLabel(m_artifact.fileName, this);
    name->setTextFormat(Qt::PlainText);
    auto *size = new QLabel(sizeText, this);
    for (QLabel *label : {name, size}) {
        label->setFont(ChatStyle::font(10));
        ChatStyle::setTextColor(label, ChatStyle::color(ColorToken::SecondaryText));
    }
    footer->addWidget(icon);
    footer->addWidget(name);
    footer->addWidget(size);
    // The stretch keeps icon, name and size packed to the left.
    footer->addStretch(1);
    layout->addLayout(footer);
}

void WorkspaceArtifactCardView::open()
{
    // Without an opener the click is ignored.
    if (m_opener)
        m_opener->openArtifact(m_artifact.filePath);
}

void WorkspaceArtifactCardView::reveal()
{
    if (m_opener)
        m_opener->revealArtifact(m_artifact.filePath);
}

QMenu *WorkspaceArtifactCardView::createContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->addAction(Icons::icon(QStringLiteral("folder")), tr("ファイルマネージャで表示"), this,
        &WorkspaceArtifactCardView::reveal);
    return menu;
}

void WorkspaceArtifactCardView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu(this);
    // The menu deletes itself when it closes. popup returns at once, unlike exec, so this event
    // handler does not block.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
