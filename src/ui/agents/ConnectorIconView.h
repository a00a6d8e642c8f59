#pragma once

#include "model/ConnectorIconResource.h"

#include <QImage>
#include <QWidget>

// A connector's icon in a square of `size` pixels: an image of our own connector icon set
// (":/colloquin/ConnectorIcons/icon-<provider>.svg", full colour), scaled to fit and centred,
// or a symbol of the bundled set at 0.6 × size in the text colour. An asset that does not exist
// draws as the "cloud" symbol.
class ConnectorIconView : public QWidget
{
    Q_OBJECT

public:
    ConnectorIconView(ConnectorIconResource resource, int size, QWidget *parent = nullptr);

    const ConnectorIconResource &resource() const { return m_resource; }
    int iconSize() const { return width(); }

    // The icon as an image of `side` device pixels square (for menus and pickers).
    static QImage render(const ConnectorIconResource &resource, int side, const QColor &symbolColour);
    // The side of the symbol drawn inside a square of `size`.
    static int symbolSide(int size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ConnectorIconResource m_resource;
};
