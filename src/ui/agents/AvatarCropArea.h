#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>

class CircularMaskOverlay;

// The image editor's square: the picked image at its base size × scale, its centre at the
// square's centre shifted by the committed offset plus the drag in progress, cut off at the
// square's edges, under the circular mask. A drag that starts on the image and moves at least
// 10 px moves it; nothing limits how far. Without an image it shows a hint instead.
class AvatarCropArea : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSide = 300;
    static constexpr int kMinimumDrag = 10;

    explicit AvatarCropArea(QWidget *parent = nullptr);

    const QImage &image() const { return m_image; }
    void setImage(const QImage &image);
    double scale() const { return m_scale; }
    void setScale(double scale);
    QPointF offset() const { return m_offset; }
    QPointF dragOffset() const { return m_drag; }
    CircularMaskOverlay *mask() const { return m_mask; }

    // Where the image is drawn, in the square's coordinates.
    QRectF imageRect() const;

Q_SIGNALS:
    void offsetChanged(QPointF offset);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_image;
    double m_scale = 1.0;
    QPointF m_offset;
    QPointF m_drag;
    QPointF m_pressAt;
    bool m_pressedOnImage = false;
    bool m_dragging = false;
    CircularMaskOverlay *m_mask = nullptr;
};
