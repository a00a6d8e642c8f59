#include "ui/panels/ProcessLogParts.h"

#include "ui/chat/ChatStyle.h"
#include "ui/common/Icons.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QToolButton>

namespace ProcessLogParts {

void copyToClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

QToolButton *copyButton(int size, const QString &toolTip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("copyButton"));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(Icons::icon(QStringLiteral("doc.on.doc"), ColorToken::SecondaryText));
    button->setIconSize(QSize(size, size));
    // No taller than a line of the text beside it.
    button->setFixedSize(size + 6, size + 6);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip.isEmpty() ? QStringLiteral("Copy") : toolTip);
    return button;
}

QLabel *valueLabel(const QString &text, int pixelSize, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("value"));
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(ChatStyle::monospace(pixelSize));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Takes the width it is given (a long unbroken word is cut at the edge, never widening the
    // row) and is as tall as its text wraps to at that width.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    ChatStyle::setTextColor(label, ChatStyle::color(ColorToken::Text));
    return label;
}

QLabel *fieldLabel(const QString &text, int pixelSize, int width, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("fieldLabel"));
    label->setFont(ChatStyle::font(pixelSize, QFont::Medium));
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    ChatStyle::setTextColor(label, ChatStyle::color(ColorToken::SecondaryText));
    return label;
}

} // namespace ProcessLogParts
