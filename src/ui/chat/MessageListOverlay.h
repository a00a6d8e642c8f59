#pragma once

#include <QWidget>

class MessageListView;

// Drawn over the realised rows of the message list: the accent ring around the highlighted
// message and the dimming of the rows a search did not find. Changing either only repaints
// this layer; the rows are not built again. Clicks pass through to the rows.
class MessageListOverlay : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kDimmedOpacity = 0.35;
    static constexpr qreal kRingRadius = 14;
    static constexpr qreal kRingWidth = 2;
    static constexpr int kRingInset = 10;

    explicit MessageListOverlay(MessageListView &list, QWidget *viewport);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MessageListView &m_list;
};
