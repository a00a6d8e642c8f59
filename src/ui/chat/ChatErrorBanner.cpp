/*
 * Shows the chat view model's error in a red rounded plate, with a warning symbol, the text and a
 * Dismiss button. The error is read only through updateState, which runs once at construction and
 * again on each errorChanged. Dismiss clears the error in the model rather than hiding the widget,
 * so the model stays the single source and the banner hides through that same path.
 */
#include "ui/chat/ChatErrorBanner.h"

#include "app/ChatViewModel.h"
#include "ui/chat/ChatStyle.h"
#include "ui/common/Icons.h"
#include "ui/common/RoundedPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

ChatErrorBanner::ChatErrorBanner(ChatViewModel &chat, QWidget *parent)
    : QWidget(parent)
    , m_chat(chat)
{
    setObjectName(QStringLiteral("chatErrorBanner"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 0, 12, 0);
    // The rounded red wash behind the banner's row.
    auto *plate = new RoundedPanel(ColorToken::Red, 0.1, 6, this);
    outer->addWidget(plate);

    auto *row = new QHBoxLayout(plate);
    row->setContentsMargins(8, 8, 8, 8);
    auto *symbol = new QLabel(plate);
    symbol->setPixmap(Icons::icon(QStringLiteral("exclamationmark.triangle.fill"), ColorToken::Yellow)
                          .pixmap(QSize(14, 14)));
    row->addWidget(symbol, 0, Qt::AlignVCenter);

    m_text = new QLabel(plate);
    m_text->setObjectName(QStringLiteral("chatErrorText"));
    // Plain text, so an error message is shown as written and never read as rich text.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(ChatStyle::font(11));
    // At most two lines of the caption font.
    m_text->setMaximumHeight(2 * m_text->fontMetrics().lineSpacing());
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_text, 1, Qt::AlignVCenter);

    m_dismiss = new QPushButton(tr("Dismiss"), plate);
    m_dismiss->setObjectName(QStringLiteral("chatErrorDismiss"));
    m_dismiss->setFont(ChatStyle::font(11));
    m_dismiss->setFlat(true);
    m_dismiss->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_dismiss, 0, Qt::AlignVCenter);

    connect(m_dismiss, &QPushButton::clicked, this, [this] { m_chat.setError(std::nullopt); });
    connect(&m_chat, &ChatViewModel::errorChanged, this, &ChatErrorBanner::updateState);
    updateState();
}

void ChatErrorBanner::updateState()
{
    const std::optional<QString> &error = m_chat.error();
    m_text->setText(error.value_or(QString()));
    // The tooltip repeats the text because the label is cut to two lines.
    m_text->setToolTip(error.value_or(QString()));
    // An empty string still counts as an error and keeps the banner shown.
    setVisible(error.has_value());
}
