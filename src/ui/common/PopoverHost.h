#pragma once

#include <QFrame>
#include <QPointer>

// A popover: a Qt::Popup frame holding one content widget, placed under its anchor (centred on
// it), above the anchor when there is no room below, and kept inside the screen's available
// area. A click outside it or Escape closes it; `closed` follows every way it closes.
class PopoverHost : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kGap = 6;
    static constexpr int kMargin = 8;

    enum class Edge { Below, Above };

    struct Placement
    {
        QRect geometry;
        Edge edge = Edge::Below;
    };

    // Where a popover of `size` goes for an anchor at `anchor` (global coordinates) on a screen
    // whose usable area is `available`.
    static Placement place(const QRect &anchor, const QSize &size, const QRect &available);

    // Takes ownership of `content`.
    explicit PopoverHost(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    Edge edge() const { return m_edge; }

    // Shows the popover for `anchor` and gives it the focus.
    void popUp(QWidget *anchor);
    // The same for the part `area` (in `owner`'s coordinates) of a widget that draws it.
    void popUp(QWidget *owner, const QRect &area);

Q_SIGNALS:
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QPointer<QWidget> m_content;
    Edge m_edge = Edge::Below;
};
