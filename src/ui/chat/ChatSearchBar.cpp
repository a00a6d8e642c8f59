/*
 * Wraps the view model's message search in a row made of a field, a hit counter, previous and next
 * chevrons and a close button. The user's edits and clicks go straight to ChatViewModel
 * (searchMessages, navigateSearchResult). Each change the view model reports comes back through
 * updateState, which syncs the field text, the counter and the button states. Escape, caught by an
 * event filter on the field, and the close button both only emit closeRequested; closing is up to
 * the owner. The bar paints its own background and moves the focus into the field once it is
 * shown.
 */
#include "ui/chat/ChatSearchBar.h"

#include "app/ChatViewModel.h"
#include "ui/chat/ChatStyle.h"
#include "ui/common/Icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

namespace {

// Buttons never take the focus, so clicking a chevron leaves the caret in the search field.
QToolButton *plainButton(const QString &symbol, ColorToken token, int iconSize, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(Icons::icon(symbol, token));
    button->setIconSize(QSize(iconSize, iconSize));
    return button;
}

} // namespace

ChatSearchBar::ChatSearchBar(ChatViewModel &chat, QWidget *parent)
    : QWidget(parent)
    , m_chat(chat)
{
    setObjectName(QStringLiteral("chatSearchBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);

    auto *glass = new QLabel(this);
    glass->setPixmap(
        Icons::icon(QStringLiteral("magnifyingglass"), ColorToken::SecondaryText).pixmap(QSize(14, 14)));
    row->addWidget(glass);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("chatSearchField"));
    m_field->setFrame(false);
    m_field->setPlaceholderText(tr("Search messages..."));
    // A plain field: the bar's own surface shows through.
    QPalette plain = m_field->palette();
    // A transparent Base removes the field's own fill, so the surface drawn in paintEvent shows
    // through.
    plain.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(plain);
    // The filter lets Escape in the field close the bar; see eventFilter.
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("chatSearchCount"));
    m_count->setFont(ChatStyle::font(11));
    ChatStyle::setTextColor(m_count, ChatStyle::color(ColorToken::SecondaryText));
    row->addWidget(m_count);

    // The chevrons stand for the system font at 11 px, medium weight: an icon of that height.
    m_previous = plainButton(QStringLiteral("chevron.up"), ColorToken::Text, 11, this);
    m_previous->setObjectName(QStringLiteral("chatSearchPrevious"));
    m_next = plainButton(QStringLiteral("chevron.down"), ColorToken::Text, 11, this);
    m_next->setObjectName(QStringLiteral("chatSearchNext"));
    row->addWidget(m_previous);
    row->addWidget(m_next);

    m_close = plainButton(QStringLiteral("xmark.circle.fill"), ColorToken::SecondaryText, 14, this);
    m_close->setObjectName(QStringLiteral("chatSearchClose"));
    row->addWidget(m_close);

    // Showing the view model's query (updateState) blocks this: only the user's edits search.
    connect(m_field, &QLineEdit::textChanged, &m_chat, &ChatViewModel::searchMessages);
    // Return steps forward, like the down chevron.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_chat.navigateSearchResult(true); });
    connect(m_previous, &QToolButton::clicked, this, [this] { m_chat.navigateSearchResult(false); });
    connect(m_next, &QToolButton::clicked, this, [this] { m_chat.navigateSearchResult(true); });
    connect(m_close, &QToolButton::clicked, this, &ChatSearchBar::closeRequested);

    connect(&m_chat, &ChatViewModel::searchQueryChanged, this, &ChatSearchBar::updateState);
    connect(&m_chat, &ChatViewModel::isSearchingChanged, this, &ChatSearchBar::updateState);
    connect(&m_chat, &ChatViewModel::searchResultsChanged, this, &ChatSearchBar::updateState);
    connect(&m_chat, &ChatViewModel::searchResultIndexChanged, this, &ChatSearchBar::updateState);
    // The first sync shows whatever query and results the view model already holds.
    updateState();
}

void ChatSearchBar::focusField()
{
    m_field->setFocus(Qt::OtherFocusReason);
}

void ChatSearchBar::updateState()
{
    // The text is only replaced when it differs, which leaves the caret alone during normal
    // typing. The blocker stops the replacement from starting a new search.
    if (m_field->text() != m_chat.searchQuery()) {
        const QSignalBlocker blocker(m_field);
        m_field->setText(m_chat.searchQuery());
    }
    const bool searching = m_chat.isSearching();
    const auto count = m_chat.searchResults().size();
    // The index is zero-based, so an index of 1 among 7 hits reads "2/7".
    m_count->setText(count > 0
            ? QString::number(m_chat.searchResultIndex() + 1) + u'/' + QString::number(count)
            : tr("該当なし"));
    // The counter and chevrons appear only during a search; the chevrons stay disabled while there
    // are no hits.
    m_count->setVisible(searching);
    m_previous->setVisible(searching);
    m_next->setVisible(searching);
    m_previous->setEnabled(count > 0);
    m_next->setEnabled(count > 0);
}

bool ChatSearchBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ChatSearchBar::paintEvent(QPaintEvent *)
{
    // The bar material: the side-column surface of the theme.
    QPainter painter(this);
    // The fill covers the whole bar, so the transparent field and buttons sit on a single surface.
    painter.fillRect(rect(), ChatStyle::color(ColorToken::SurfaceAlt));
}

void ChatSearchBar::showEvent(QShowEvent *event)
{
    // The base handler runs first, so the widget is in its shown state before the deferred focus
    // call.
    QWidget::showEvent(event);
    // After the show has settled: a focus set while the window is still being shown can be lost.
    QTimer::singleShot(0, this, [this] { focusField(); });
}
