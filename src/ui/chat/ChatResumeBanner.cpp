/*
 * Shows a button that asks the facilitator to resume a stalled conversation, once the chat has
 * been idle for kIdleWait. The view model's busy signals and setComposerEmpty all go into
 * updateResumeTimer. It either arms a wait through scheduleResumeButton or cancels the wait and
 * hides the button. A wait that ends calls setShown, and updateVisibility then fades and grows the
 * widget, or shrinks it, through one animation. m_generation is the state the wait callbacks and
 * cancelWait share: each cancel makes earlier callbacks stale. Call resetForSession before the
 * view model switches sessions, so that the load's emptying and refilling does not count as new
 * messages.
 */
#include "ui/chat/ChatResumeBanner.h"

#include "app/ChatPrompts.h"
#include "app/ChatViewModel.h"
#include "common/Detach.h"
#include "ui/chat/ChatStyle.h"
#include "ui/chat/DelayScheduler.h"
#include "ui/common/Icons.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVariantAnimation>

COLLOQUIN_LOG(lcResumeBanner, "ChatView")

namespace {

// Both durations feed updateVisibility; kInstant (0 ms) makes it jump straight to the final state
// with no animation.
constexpr std::chrono::milliseconds kAppear {300};
constexpr std::chrono::milliseconds kDisappear {250};
constexpr std::chrono::milliseconds kInstant {0};

// The button's label: a faint capsule around the symbol and the text.
class ResumeCapsule : public QWidget
{
public:
    explicit ResumeCapsule(QWidget *parent)
        : QWidget(parent)
    {
        // Mouse events pass through the capsule, so a click anywhere on it reaches the button
        // underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 12, 6);
        row->setSpacing(6);
        auto *symbol = new QLabel(this);
        symbol->setPixmap(Icons::icon(
            QStringLiteral("arrow.trianglehead.counterclockwise.rotate.90"), ColorToken::SecondaryText)
                              .pixmap(QSize(11, 11)));
        row->addWidget(symbol);
        auto *text = new QLabel(ChatResumeBanner::tr("議論を続ける"), this);
        text->setObjectName(QStringLiteral("chatResumeText"));
        text->setFont(ChatStyle::font(12));
        row->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF area(rect());
        // A corner radius of half the height gives fully rounded ends at any width.
        path.addRoundedRect(area, area.height() / 2, area.height() / 2);
        // The faintest text style at half opacity: a barely tinted capsule in both schemes.
        painter.fillPath(path, ChatStyle::color(ColorToken::Text, 0.08));
    }
};

} // namespace

ChatResumeBanner::ChatResumeBanner(
    ChatViewModel &chat, DelayScheduler &scheduler, const Session &session, QWidget *parent)
    : QWidget(parent)
    , m_chat(chat)
    , m_scheduler(&scheduler)
    , m_session(session)
    , m_messageCount(chat.messages().size())
{
    setObjectName(QStringLiteral("chatResumeBanner"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 6, 0, 6);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("chatResumeButton"));
    m_button->setFlat(true);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *buttonRow = new QHBoxLayout(m_button);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    m_capsule = new ResumeCapsule(m_button);
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_capsule);
    buttonRow->addStretch(1);
    // The flat button is kept at least as tall as the capsule laid out inside it.
    m_button->setMinimumHeight(m_capsule->sizeHint().height());
    outer->addWidget(m_button);

    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(1.0);
    setGraphicsEffect(m_opacity);
    m_animation = new QVariantAnimation(this);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // Fading while it moves in from (or out to) the bottom edge.
        const qreal progress = value.toReal();
        m_opacity->setOpacity(progress);
        // A single progress value drives both effects: for example, at 0.5 with a size hint 40 px
        // tall, the opacity is 0.5 and the height is capped at 20 px.
        setMaximumHeight(int(progress * sizeHint().height()));
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // A fade to 0 ends hidden; a fade to 1 removes the height cap so the layout can size the
        // banner freely again.
        if (m_animation->endValue().toReal() == 0.0)
            hide();
        else
            setMaximumHeight(QWIDGETSIZE_MAX);
    });

    connect(m_button, &QPushButton::clicked, this, &ChatResumeBanner::resume);
    // The number of messages is observed as the user sees it: while another session loads, its
    // list is emptied and refilled, and only the count it lands with is a change (a session opened
    // with as many messages as the one before arms nothing by itself).
    const auto countChanged = [this] {
        // Changes during a session switch are ignored until messagesLoaded, and so is a signal
        // that leaves the count as it was.
        if (m_awaitingLoad || m_chat.messages().size() == m_messageCount)
            return;
        m_messageCount = m_chat.messages().size();
        updateResumeTimer();
    };
    connect(&m_chat, &ChatViewModel::messagesChanged, this, countChanged);
    connect(&m_chat, &ChatViewModel::messagesLoaded, this, [this, countChanged] {
        // The flag is cleared before the comparison, so the count the new session lands with is
        // judged once.
        m_awaitingLoad = false;
        countChanged();
    });
    // The chat screen connects its own observer of this flag (reloading the sessions) first.
    connect(&m_chat, &ChatViewModel::isLoadingChanged, this, &ChatResumeBanner::updateResumeTimer);
    connect(&m_chat, &ChatViewModel::isDrainingQueueChanged, this, &ChatResumeBanner::updateResumeTimer);
    connect(&m_chat, &ChatViewModel::thinkingAgentIdsChanged, this, &ChatResumeBanner::updateResumeTimer);
    connect(&m_chat, &ChatViewModel::queueTypingAgentIdChanged, this, &ChatResumeBanner::updateResumeTimer);
    // The banner starts hidden, and the animation never runs for this first state.
    QWidget::setVisible(false);
}

void ChatResumeBanner::setSession(const Session &session)
{
    m_session = session;
    // The same session's record may add or drop the facilitator, so only the visibility is redone,
    // at once, and the wait is left alone.
    updateVisibility(kInstant);
}

void ChatResumeBanner::resetForSession(const Session &session)
{
    m_session = session;
    // Setting this first makes message signals from the coming load be ignored until
    // messagesLoaded.
    m_awaitingLoad = true;
    cancelWait();
    setShown(false, kInstant);
}

void ChatResumeBanner::setComposerEmpty(bool empty)
{
    // Repeating the same value does nothing, so frequent calls while typing cost nothing.
    if (empty == m_composerEmpty)
        return;
    m_composerEmpty = empty;
    updateResumeTimer();
}

bool ChatResumeBanner::isConversationBusy() const
{
    return m_chat.isLoading() || m_chat.isDrainingQueue() || !m_chat.thinkingAgentIds().isEmpty()
        || m_chat.queueTypingAgentId().has_value();
}

void ChatResumeBanner::updateResumeTimer()
{
    // Idle with an empty composer re-arms the wait; a button that is already shown stays shown
    // meanwhile.
    if (!isConversationBusy() && m_composerEmpty) {
        scheduleResumeButton();
        return;
    }
    cancelWait();
    // The button only fades out when it was wanted, which avoids starting a pointless animation.
    if (m_show)
        setShown(false, kDisappear);
}

void ChatResumeBanner::scheduleResumeButton()
{
    // A shown button stays shown while a new wait runs.
    cancelWait();
    // Returns with no wait pending (cancelWait has already run) when there is no facilitator, no
    // message, text in the composer or a busy chat.
    if (!ChatPrompts::activeFacilitator(m_session) || m_chat.messages().isEmpty() || !m_composerEmpty
        || isConversationBusy())
        return;
    // The callback compares its captured generation with the current one; any cancelWait in
    // between makes it a no-op.
    const quint64 generation = m_generation;
    m_waiting = true;
    m_scheduler->schedule(kIdleWait, this, [this, generation] {
        // The wait was cancelled (or replaced) after it started: its end does nothing.
        if (generation != m_generation)
            return;
        m_waiting = false;
        setShown(true, kAppear);
    });
}

void ChatResumeBanner::resume()
{
    // The wait is cancelled here so a pending timer cannot show the button again right after the
    // click.
    setShown(false, kDisappear);
    cancelWait();
    detach(m_chat.resumeConversation(m_session), lcResumeBanner(), QStringLiteral("resume the conversation"));
}

void ChatResumeBanner::cancelWait()
{
    // Bumping the counter, not removing the scheduled task, is what cancels the wait, so the
    // scheduler needs no cancel call.
    ++m_generation;
    m_waiting = false;
}

void ChatResumeBanner::setShown(bool shown, std::chrono::milliseconds animation)
{
    m_show = shown;
    updateVisibility(animation);
}

void ChatResumeBanner::updateVisibility(std::chrono::milliseconds animation)
{
    // m_show is the wanted state; without an active facilitator the banner stays hidden whatever
    // m_show says.
    const bool visible = m_show && ChatPrompts::activeFacilitator(m_session).has_value();
    if (const auto facilitator = ChatPrompts::activeFacilitator(m_session))
        m_button->setToolTip(facilitator->name + tr(" が司会として議論を再開します"));
    const qreal target = visible ? 1.0 : 0.0;
    // Visibility is checked relative to the parent, so a banner inside a hidden window still
    // counts as on screen.
    const bool onScreen = parentWidget() ? isVisibleTo(parentWidget()) : isVisible();
    // An animated request towards the target already being animated keeps the running animation
    // instead of restarting it.
    if (animation.count() > 0 && m_animation->state() == QAbstractAnimation::Running
        && m_animation->endValue().toReal() == target)
        return;
    m_animation->stop();
    // Neither shown nor wanted: there is nothing to animate.
    if (!onScreen && !visible)
        return;
    // With no duration, or a window not yet on screen, the final state is set directly, because an
    // animation there would not be seen.
    if (animation.count() == 0 || (!isWindow() && !window()->isVisible())) {
        m_opacity->setOpacity(target);
        setMaximumHeight(QWIDGETSIZE_MAX);
        setVisible(visible);
        return;
    }
    // Coming from hidden, the banner starts transparent and zero high, so the fade-in grows it
    // from nothing.
    if (!onScreen) {
        m_opacity->setOpacity(0.0);
        setMaximumHeight(0);
        show();
    }
    m_animation->setDuration(int(animation.count()));
    // Starting from the current opacity lets a reversal mid-fade continue from where it stands
    // instead of jumping.
    m_animation->setStartValue(m_opacity->opacity());
    m_animation->setEndValue(target);
    m_animation->start();
}
