#pragma once

#include <QImage>
#include <QWidget>

class ChatImageCache;

// A picture of a card at its display size, with rounded corners. It takes that size at once;
// the picture is decoded off the GUI thread and drawn when it arrives. A click emits clicked.
class ChatImageView : public QWidget
{
    Q_OBJECT

public:
    ChatImageView(
        const QString &path, const QSize &displaySize, ChatImageCache &cache, QWidget *parent = nullptr);

    bool hasImage() const { return !m_image.isNull(); }
    const QImage &image() const { return m_image; }

    QSize sizeHint() const override { return m_displaySize; }

Q_SIGNALS:
    void clicked();
    void imageArrived();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QSize m_displaySize;
    QImage m_image;
};
