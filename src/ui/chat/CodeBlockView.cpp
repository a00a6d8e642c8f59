/*
 * Shows one code block: an optional language label and a copy button above the code, all on a
 * rounded, outlined background. The code sits in a plain label inside a scroll area with both
 * scroll bars off. The area's height is fixed to the label's, so the block shows every line, and
 * its width shows only what fits. The copy button puts the whole code text on the clipboard and
 * reads "Copied" until the scheduler calls back after kCopiedDuration.
 */
#include "ui/chat/CodeBlockView.h"

#include "ui/chat/ChatStyle.h"
#include "ui/chat/DelayScheduler.h"
#include "ui/common/Icons.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

CodeBlockView::CodeBlockView(
    QString code, std::optional<QString> language, DelayScheduler &scheduler, QWidget *parent)
    : QWidget(parent)
    , m_codeText(std::move(code))
    , m_scheduler(scheduler)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 6, 10, 4);
    header->setSpacing(6);
    // Without a language, the header holds only the stretch and the copy button, which the stretch
    // pushes to the right.
    if (language) {
        m_language = new QLabel(*language, this);
        m_language->setFont(ChatStyle::monospace(10, QFont::Medium));
        ChatStyle::setTextColor(m_language, ChatStyle::color(ColorToken::SecondaryText));
        header->addWidget(m_language);
    }
    header->addStretch(1);
    m_copyButton = new QToolButton(this);
    m_copyButton->setAutoRaise(true);
    m_copyButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_copyButton->setFont(ChatStyle::font(10));
    m_copyButton->setIconSize(QSize(10, 10));
    m_copyButton->setCursor(Qt::PointingHandCursor);
    ChatStyle::setTextColor(m_copyButton, ChatStyle::color(ColorToken::SecondaryText));
    connect(m_copyButton, &QToolButton::clicked, this, &CodeBlockView::copyCode);
    header->addWidget(m_copyButton);
    layout->addLayout(header);

    m_code = new QLabel(this);
    m_code->setTextFormat(Qt::PlainText);
    m_code->setText(m_codeText);
    m_code->setFont(ChatStyle::monospace(12));
    // No wrapping: each code line stays whole, as typed.
    m_code->setWordWrap(false);
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_code->setContentsMargins(10, 0, 10, 8);
    ChatStyle::setTextColor(m_code, ChatStyle::color(ColorToken::Text));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not resizable: the label keeps the size adjustSize gave it, that of its full text, rather
    // than the viewport's size.
    scroll->setWidgetResizable(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    m_code->setAutoFillBackground(false);
    // Sized to its text before it goes in, so the height taken below covers every line.
    m_code->adjustSize();
    scroll->setWidget(m_code);
    // setWidget turns filling on; the block's own background must show through.
    m_code->setAutoFillBackground(false);
    // Exactly as tall as the code, so nothing is ever scrolled vertically.
    scroll->setFixedHeight(m_code->sizeHint().height());
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(scroll);

    // Gives the button its first icon and "Copy" text; until this call it has neither.
    setCopied(false);
}

void CodeBlockView::copyCode()
{
    QGuiApplication::clipboard()->setText(m_codeText);
    setCopied(true);
    m_scheduler.schedule(kCopiedDuration, this, [this] { setCopied(false); });
}

void CodeBlockView::setCopied(bool copied)
{
    m_copied = copied;
    const QColor secondary = ChatStyle::color(ColorToken::SecondaryText);
    if (copied) {
        m_copyButton->setIcon(Icons::icon(QStringLiteral("checkmark"), secondary));
        m_copyButton->setText(tr("Copied"));
    } else {
        m_copyButton->setIcon(Icons::icon(QStringLiteral("doc.on.doc"), secondary));
        m_copyButton->setText(tr("Copy"));
    }
}

void CodeBlockView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Inset by half a pixel so the one-pixel outline lies on whole pixels inside the widget
    // instead of being cut at its edges.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, ChatStyle::color(ColorToken::Surface, 0.5));
    painter.setPen(QPen(ChatStyle::color(ColorToken::Text, 0.08), 1));
    painter.drawPath(shape);
}
