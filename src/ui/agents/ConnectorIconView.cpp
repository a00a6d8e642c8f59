/*
 * Draws a connector icon in one of two ways: a bundled drawing fitted and centred in the square,
 * or a tinted symbol at 60 % of the side, with "cloud" as the fallback symbol. The static render
 * does all the drawing into a device-pixel image. paintEvent calls it on every paint, at the
 * widget's width times its pixel ratio, and tints symbols with the palette's text colour.
 */
#include "ui/agents/ConnectorIconView.h"

#include "ui/common/Icons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace {

QString assetPath(const QString &name)
{
    // For example, the name "x" gives ":/colloquin/x.svg".
    return QStringLiteral(":/colloquin/") + name + QStringLiteral(".svg");
}

} // namespace

ConnectorIconView::ConnectorIconView(ConnectorIconResource resource, int size, QWidget *parent)
    : QWidget(parent)
    , m_resource(std::move(resource))
{
    setFixedSize(size, size);
}

int ConnectorIconView::symbolSide(int size)
{
    // The side is rounded to the nearest pixel: 28 gives 16.8, which becomes 17, and 16 gives 9.6,
    // which becomes 10.
    return int(std::lround(size * 0.6));
}

QImage ConnectorIconView::render(const ConnectorIconResource &resource, int side, const QColor &symbolColour)
{
    // A side of zero or less is raised to 1, so the image always has a size.
    side = qMax(1, side);
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // Makes sure the bundled resources are registered before the asset is looked up.
    const bool symbolKnown = Icons::contains(resource.name);
    if (resource.kind == ConnectorIconResource::Kind::asset) {
        QSvgRenderer &renderer = Icons::parsedDrawing(assetPath(resource.name));
        // An asset whose drawing is not valid falls through to the symbol path below instead of
        // returning a blank image.
        if (renderer.isValid()) {
            QSizeF fitted = renderer.defaultSize();
            // The drawing keeps its aspect ratio. For example, a 100 × 50 drawing in a 32 square
            // becomes 32 × 16 and is drawn starting at y 8.
            fitted.scale(side, side, Qt::KeepAspectRatio);
            renderer.render(&painter,
                QRectF((side - fitted.width()) / 2, (side - fitted.height()) / 2, fitted.width(),
                    fitted.height()));
            return out;
        }
    }
    // A system resource is drawn as itself only when the bundled set has its name. Failed assets
    // and unknown names are drawn as "cloud".
    const QString symbol = resource.kind == ConnectorIconResource::Kind::system && symbolKnown
        ? resource.name
        : QStringLiteral("cloud");
    const int inner = symbolSide(side);
    const QPixmap pixmap = Icons::icon(symbol, symbolColour).pixmap(inner, inner);
    // Centring uses integer division: side 32 with inner 19 gives an offset of 6 on each axis.
    painter.drawPixmap(QRect((side - inner) / 2, (side - inner) / 2, inner, inner), pixmap);
    return out;
}

void ConnectorIconView::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    // The icon is rendered at ceil(width × ratio) device pixels and then tagged with the ratio.
    // For example, 28 px at a ratio of 1.5 gives 42 pixels, which are drawn back into 28 logical
    // pixels, so the icon stays sharp.
    QImage image = render(m_resource, int(std::ceil(width() * ratio)), palette().color(QPalette::WindowText));
    image.setDevicePixelRatio(ratio);
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image);
}
