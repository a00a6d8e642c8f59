#pragma once

#include "model/WorkspaceArtifact.h"
#include "ui/chat/ChatEnvironment.h"

#include <QWidget>

class ArtifactVideoView;
class ChatImageView;
class FileCardView;
class QBoxLayout;
class QMenu;

// A file an agent's turn produced in the workspace: a picture (fitted in 300×300) with a
// footer when its extension is an image's and Qt reads it, else a file card in orange. A click
// opens it (an executable one is revealed instead); the context menu's one entry reveals it in
// the file manager. A video file plays in the card, from its own controls only.
class WorkspaceArtifactCardView : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kImageBounds {300, 300};

    WorkspaceArtifactCardView(
        WorkspaceArtifact artifact, const ChatEnvironment &environment, QWidget *parent = nullptr);

    ChatImageView *imageView() const { return m_image; }
    FileCardView *fileCard() const { return m_file; }
    ArtifactVideoView *videoView() const { return m_video; }
    // A file card takes the width it is given; a picture or a video keeps its own.
    bool widens() const { return m_file != nullptr; }

    // Whether the lower-cased extension of `path` is one of the image kinds.
    static bool hasImageExtension(const QString &path);
    // Whether the lower-cased extension of `path` is one of the video kinds.
    static bool hasVideoExtension(const QString &path);

    void open();
    void reveal();
    // The card's context menu; the caller owns it.
    QMenu *createContextMenu(QWidget *parent);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void addFooter(QBoxLayout *layout, const QString &symbol, const QString &sizeText);

    WorkspaceArtifact m_artifact;
    ChatOpener *m_opener = nullptr;
    ChatImageView *m_image = nullptr;
    FileCardView *m_file = nullptr;
    ArtifactVideoView *m_video = nullptr;
};
