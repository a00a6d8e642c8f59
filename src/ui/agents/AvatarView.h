#pragma once

#include "model/AgentAvatar.h"

#include <QImage>
#include <QRectF>
#include <QWidget>

class QPainter;

// An agent's avatar as a circle: the avatar's background colour under its picture, a preset's
// bundled drawing (":/colloquin/avatars/avatar-<id>.svg") or a custom image from the avatars
// folder, scaled to fill (overflow cut off, never letter-boxed) and clipped anti-aliased. A
// custom file that is missing or not an image draws as the "robot" preset. Pictures come from
// a process-wide cache keyed by file path, modification time, byte size and pixel size, so a
// long list decodes each file once per size and a replaced file is read again. GUI thread only.
class AvatarView : public QWidget
{
    Q_OBJECT

public:
    AvatarView(AgentAvatar avatar, int size, QWidget *parent = nullptr);

    const AgentAvatar &avatar() const { return m_avatar; }
    void setAvatar(const AgentAvatar &avatar);

    // Draws `avatar` into `rect` (its shorter side, centred) for delegates and other painters.
    static void paint(QPainter &painter, const QRectF &rect, const AgentAvatar &avatar);
    // The finished circular picture, `side` device pixels square, transparent outside the circle.
    static QImage render(const AgentAvatar &avatar, int side);

    // The path of a custom avatar file in the avatars folder (empty for a name that is not a
    // bare file name), and the checked import of a picked image (see AvatarFiles).
    static QString customImageURL(const QString &fileName);
    static QString importCustomImage(const QString &sourcePath);

    // How many pictures were decoded or rendered since start; for tests of the cache.
    static int decodeCount();
    static void clearCache();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static QImage pictureOf(const AgentAvatar &avatar, int side);
    static QImage drawCircle(const AgentAvatar &avatar, const QImage &picture, int side);

    AgentAvatar m_avatar;
};
