#include "ui/chat/ChatLoadingRow.h"

#include "ui/chat/ChatStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

// A 12 px arc that the row's timer turns.
class LoadingSpinner : public QWidget
{
public:
    explicit LoadingSpinner(ChatLoadingRow *row)
        : QWidget(row)
        , m_row(row)
    {
        setFixedSize(12, 12);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        QPen track(ChatStyle::color(ColorToken::SecondaryText, 0.25), 2);
        painter.setPen(track);
        painter.drawEllipse(area);
        QPen arc(ChatStyle::color(ColorToken::SecondaryText), 2, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(arc);
        painter.drawArc(area, -m_row->m_angle * 16, 100 * 16);
    }

private:
    ChatLoadingRow *m_row;
};

ChatLoadingRow::ChatLoadingRow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chatLoadingRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(6);
    row->addStretch(1);
    m_spinner = new LoadingSpinner(this);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_text = new QLabel(tr("Thinking..."), this);
    m_text->setFont(ChatStyle::font(11));
    ChatStyle::setTextColor(m_text, ChatStyle::color(ColorToken::SecondaryText));
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    row->addStretch(1);

    m_frames.setInterval(50);
    connect(&m_frames, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        m_spinner->update();
    });
}

void ChatLoadingRow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_frames.start();
}

void ChatLoadingRow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_frames.stop();
}
