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
    // The ring keeps this much room around the row's texts (rows stand 12 pixels apart): drawn
    // on the row's edge it would cross the sender's name and the time above a bubble.
    static constexpr int kRingGap = 5;

    explicit MessageListOverlay(MessageListView &list, QWidget *viewport);

    // The ring's centre line around a row at `row`: inset sideways for a row with an author (its
    // avatar column), otherwise around the whole row; above and below it clear of the row.
    static QRectF ringRect(const QRect &row, bool hasAuthor);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MessageListView &m_list;
};
