/*
 * Lays out a clickable row of avatar, name, connector display name and chevron. It tracks the
 * pointer to paint a faint rounded tint. A left press followed by a release inside its bounds
 * emits tapped. So does Return, Enter or Space while the row has focus.
 */
#include "ui/chat/AgentAddRow.h"

#include "connectors/CLIDetector.h"
#include "ui/agents/AvatarView.h"
#include "ui/chat/ChatStyle.h"
#include "ui/common/Icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

AgentAddRow::AgentAddRow(Agent agent, QWidget *parent)
    : QWidget(parent)
    , m_agent(std::move(agent))
{
    setObjectName(QStringLiteral("agentAddRow"));
    setCursor(Qt::PointingHandCursor);
    // StrongFocus makes the row reachable by Tab and by click, which the key handler needs in
    // order to receive keys.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    row->addWidget(new AvatarView(m_agent.avatar, 24, this), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *name = new QLabel(m_agent.name, this);
    // Plain text keeps a name containing markup-like characters from being rendered as rich text.
    name->setTextFormat(Qt::PlainText);
    name->setFont(ChatStyle::font(13));
    auto *connector = new QLabel(CLIDetector::displayName(m_agent.connector), this);
    connector->setTextFormat(Qt::PlainText);
    connector->setFont(ChatStyle::font(11));
    ChatStyle::setTextColor(connector, ChatStyle::color(ColorToken::SecondaryText));
    texts->addWidget(name);
    texts->addWidget(connector);
    row->addLayout(texts, 1);

    auto *chevron = new QLabel(this);
    chevron->setPixmap(
        Icons::icon(QStringLiteral("chevron.right"), ColorToken::TertiaryText).pixmap(QSize(10, 10)));
    row->addWidget(chevron, 0, Qt::AlignVCenter);
}

void AgentAddRow::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
}

void AgentAddRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void AgentAddRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void AgentAddRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // The press is only recorded here; tapped waits for the release, so dragging off the row
        // cancels the tap.
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AgentAddRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        event->accept();
        // A release outside the row's rect clears the press without emitting. For example,
        // pressing and then releasing 30 px below a 36 px tall row emits nothing.
        if (rect().contains(event->position().toPoint()))
            Q_EMIT tapped();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AgentAddRow::keyPressEvent(QKeyEvent *event)
{
    // Keys act on the press itself, since no release handling is needed for a focused row.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        event->accept();
        Q_EMIT tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AgentAddRow::paintEvent(QPaintEvent *)
{
    // An unhovered row paints nothing, so whatever lies behind it shows through.
    if (!m_hovered)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The text colour at 6 % opacity gives a tint that follows the current text colour.
    painter.setBrush(ChatStyle::color(ColorToken::Text, 0.06));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
}
