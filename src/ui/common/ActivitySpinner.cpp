/*
 * Draws eight spokes round the centre, each fainter than the one ahead of it, and moves the
 * darkest spoke on every 80 ms while the widget is shown. The timer starts on show and stops on
 * hide, so a hidden spinner does no work.
 */
#include "ui/common/ActivitySpinner.h"

#include <QPainter>

ActivitySpinner::ActivitySpinner(int side, ColorToken token, QWidget *parent)
    : QWidget(parent)
    , m_token(token)
{
    setObjectName(QStringLiteral("activitySpinner"));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_frames.setInterval(80);
    connect(&m_frames, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

void ActivitySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    const qreal outer = side / 2.0;
    // Spokes run from 45% of the radius to the edge; half the pen width is taken off the outer end
    // so the round cap stays inside the widget.
    const qreal inner = outer * 0.45;
    QPen pen(ThemeColors::current(m_token), qMax(1.2, side / 8.0), Qt::SolidLine, Qt::RoundCap);
    painter.translate(width() / 2.0, height() / 2.0);
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The spoke at the current step is darkest; those behind it fade out.
        const int age = (m_step - spoke + kSpokes) % kSpokes;
        QColor colour = pen.color();
        colour.setAlphaF(1.0 - age * (0.8 / kSpokes));
        QPen spokePen = pen;
        spokePen.setColor(colour);
        painter.setPen(spokePen);
        // save and restore undo each spoke's 45° rotation, so every rotation starts from the
        // centred, unrotated painter.
        painter.save();
        painter.rotate(spoke * 360.0 / kSpokes);
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + spokePen.widthF() / 2));
        painter.restore();
    }
}

void ActivitySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_frames.start();
}

void ActivitySpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_frames.stop();
}
