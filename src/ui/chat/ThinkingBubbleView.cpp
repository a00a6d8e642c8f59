/*
 * Builds the row shown while an agent prepares a reply, and drives its dot animation. The
 * constructor lays out avatar, name and a ThinkingDots bubble, and wires a 33 ms timer that
 * repaints only the bubble. Nothing moves until the first show starts the row's clock and timer.
 * ThinkingDots reads the row's flag and clock through friendship and asks the static dotOpacity
 * for each dot's alpha, so the wave depends only on elapsed time.
 */
#include "ui/chat/ThinkingBubbleView.h"

#include "ui/agents/AvatarView.h"
#include "ui/chat/ChatStyle.h"
#include "ui/common/BubbleShape.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Diameter and gap in pixels, used both for the bubble's fixed size and for each dot's x position.
constexpr int kDot = 7;
constexpr int kDotSpacing = 5;

// A grey circle where no avatar can be drawn.
class PlaceholderCircle : public QWidget
{
public:
    explicit PlaceholderCircle(QWidget *parent)
        : QWidget(parent)
    {
        // The same 34 px as the AvatarView made for a known agent, so the row's layout does not
        // change either way.
        setFixedSize(34, 34);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ChatStyle::color(ColorToken::Gray, 0.3));
        painter.drawEllipse(QRectF(rect()));
    }
};

} // namespace

// The speech bubble holding the three dots.
class ThinkingDots : public QWidget
{
public:
    explicit ThinkingDots(ThinkingBubbleView *row)
        : QWidget(row)
        , m_row(row)
    {
        // 20 leading, 14 trailing, 10 above and below the dots.
        setFixedSize(20 + 3 * kDot + 2 * kDotSpacing + 14, 10 + kDot + 10);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(BubbleShape::path(QSizeF(size())), ChatStyle::color(ColorToken::SecondaryText, 0.1));
        // Before the first show the clock has not started, so -1 marks a still bubble with every
        // dot at the resting 0.3.
        const qint64 elapsed = m_row->m_animating ? m_row->m_clock.elapsed() : -1;
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i) {
            const qreal opacity = elapsed < 0 ? 0.3 : ThinkingBubbleView::dotOpacity(i, elapsed);
            painter.setBrush(ChatStyle::color(ColorToken::SecondaryText, opacity));
            // Each dot is 12 px right of the one before it (kDot + kDotSpacing), so the three dots
            // sit at x 20, 32 and 44.
            painter.drawEllipse(QRectF(20 + i * (kDot + kDotSpacing), 10, kDot, kDot));
        }
    }

private:
    ThinkingBubbleView *m_row;
};

ThinkingBubbleView::ThinkingBubbleView(QString agentName, std::optional<Agent> agent, QWidget *parent)
    : QWidget(parent)
    , m_agentName(std::move(agentName))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (agent)
        m_avatar = new AvatarView(agent->avatar, 34, this);
    else
        m_avatar = new PlaceholderCircle(this);
    row->addWidget(m_avatar, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    // Shifted 12 px towards the avatar, like an agent's message column.
    column->setContentsMargins(-12, 0, 0, 0);
    m_name = new QLabel(this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setText(m_agentName);
    m_name->setFont(ChatStyle::font(12, QFont::Medium));
    m_name->setContentsMargins(15, 0, 0, 0);
    ChatStyle::setTextColor(m_name, ChatStyle::color(ColorToken::SecondaryText));
    column->addWidget(m_name);
    m_bubble = new ThinkingDots(this);
    column->addWidget(m_bubble, 0, Qt::AlignLeft);
    row->addLayout(column);
    // The stretch pushes the column to the left; the fixed 60 px after it keeps a right margin
    // even when the stretch has no room.
    row->addStretch(1);
    row->addSpacing(60);

    m_frames.setInterval(33);
    // Only the bubble repaints on each tick; an interval of 33 ms gives about 30 frames a second.
    connect(&m_frames, &QTimer::timeout, m_bubble, qOverload<>(&QWidget::update));
}

void ThinkingBubbleView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A later show after a hide does not restart the clock, so the wave goes on from the time
    // already elapsed and not from zero.
    if (m_animating)
        return;
    m_animating = true;
    m_clock.start();
    m_frames.start();
}

qreal ThinkingBubbleView::dotOpacity(int index, qint64 elapsedMs)
{
    // Each dot starts 200 ms after the one before it: at 700 ms, dot 2 has a local time of 300.
    const qint64 local = elapsedMs - index * 200;
    if (local <= 0)
        return 0.3;
    // Each cycle lasts 1200 ms, rising for 600 ms and falling for 600. At local 900 the phase is
    // 900, progress is (1200 − 900) / 600 = 0.5, InOutQuad gives 0.5, and the opacity is 0.3 +
    // 0.35 = 0.65.
    const qint64 phase = local % 1200;
    const qreal progress = phase < 600 ? phase / 600.0 : (1200 - phase) / 600.0;
    return 0.3 + 0.7 * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(progress);
}
