/*
 * Shows the toast manager's current notice as a pill over a covered widget and animates it in and
 * out. onToastChanged copies the toast's icon, message and type into members, then runs the single
 * animation either from 0 towards 1 for a new toast or from the present progress towards 0 when
 * the toast clears. valueChanged stores the progress and repaints. pillRect derives the pill's
 * position from the text width and the progress, and paintEvent draws the shadow, pill, icon and
 * text inside it. m_hasToast stays true while a toast is leaving, so its copied text is still
 * drawn.
 */
#include "ui/common/ToastOverlay.h"

#include "app/ToastManager.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemeColors.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

constexpr int kIconSize = 14;
constexpr int kSpacing = 8;
constexpr int kPaddingX = 16;
constexpr int kPaddingY = 10;
constexpr int kShadowRadius = 8;
constexpr int kShadowOffsetY = 4;

QFont messageFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(13);
    return font;
}

// Info, and any integer outside the three cases, map to blue.
ColorToken tokenOf(int type)
{
    switch (ToastManager::ToastType(type)) {
    case ToastManager::ToastType::Success:
        return ColorToken::Green;
    case ToastManager::ToastType::Error:
        return ColorToken::Red;
    case ToastManager::ToastType::Info:
        break;
    }
    return ColorToken::Blue;
}

} // namespace

ToastOverlay::ToastOverlay(ToastManager &toasts, QWidget *covered)
    : QWidget(covered)
    , m_toasts(toasts)
    , m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Starts matched to the covered widget; the event filter keeps it matched after each resize.
    setGeometry(covered->rect());
    covered->installEventFilter(this);
    // A critically damped spring settles like an ease-out curve.
    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // Clears only after a hide has run to 0 with nothing current, so a toast that arrived
        // during the hide keeps its copied text.
        if (m_progress <= 0 && !m_toasts.currentToast())
            m_hasToast = false;
    });
    connect(&m_toasts, &ToastManager::currentToastChanged, this, &ToastOverlay::onToastChanged);
    onToastChanged();
    raise();
}

void ToastOverlay::onToastChanged()
{
    const auto &toast = m_toasts.currentToast();
    // Stops any running animation first, so the start value set below applies from the present
    // state.
    m_animation->stop();
    if (toast) {
        m_icon = toast->icon;
        m_message = toast->message;
        m_type = int(toast->type);
        m_hasToast = true;
        // A new toast always starts from 0, even while a previous one is fully shown, so it slides
        // in again from below.
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
    } else {
        // With nothing shown and nothing arriving, no animation runs, for example on the
        // constructor's call when there is no toast.
        if (!m_hasToast)
            return;
        // A hide that interrupts a show reverses from where it is, for example from 0.6 down to 0,
        // instead of jumping.
        m_animation->setStartValue(m_progress);
        m_animation->setEndValue(0.0);
    }
    m_animation->start();
    // Raised again so that siblings added after construction stay beneath the overlay.
    raise();
    update();
}

bool ToastOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the covered parent are followed; every event is still passed on unfiltered.
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

QRect ToastOverlay::pillRect() const
{
    if (!m_hasToast)
        return {};
    const QFontMetrics metrics(messageFont(font()));
    const int textWidth = metrics.horizontalAdvance(m_message);
    const int contentHeight = qMax(kIconSize, metrics.height());
    // For example, 100 pixels of text and a 16-pixel line give a width of 32 + 14 + 8 + 100 = 154
    // and a height of 20 + 16 = 36.
    const QSize size(kPaddingX * 2 + kIconSize + kSpacing + textWidth, kPaddingY * 2 + contentHeight);
    const int restY = height() - kBottomPadding - size.height();
    // At progress 1 the shift is 0 and the pill rests kBottomPadding above the bottom edge. At
    // progress 0 it moves down by its height plus the padding, just past the bottom edge. For a
    // height of 36, progress 0.5 shifts it by 28.
    const int hiddenShift = qRound((1.0 - m_progress) * (size.height() + kBottomPadding));
    return QRect(QPoint((width() - size.width()) / 2, restY + hiddenShift), size);
}

void ToastOverlay::paintEvent(QPaintEvent *)
{
    if (!m_hasToast || m_progress <= 0)
        return;
    const QRect pill = pillRect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(qBound(0.0, m_progress, 1.0));
    const qreal radius = pill.height() / 2.0;

    // A soft shadow: widening rounded outlines of falling strength.
    QColor shadow = ThemeColors::current(ColorToken::Shadow);
    const qreal strength = shadow.alphaF();
    painter.setPen(Qt::NoPen);
    for (int i = kShadowRadius; i > 0; --i) {
        // Outer rings are fainter: i = 8 gets strength·(1/9)/3 and i = 1 gets strength·(8/9)/3.
        // The rings overlap, so the area near the pill builds up the most.
        shadow.setAlphaF(strength * (1.0 - qreal(i) / (kShadowRadius + 1)) / 3.0);
        painter.setBrush(shadow);
        const QRectF ring = QRectF(pill).adjusted(-i, -i, i, i).translated(0, kShadowOffsetY);
        painter.drawRoundedRect(ring, radius + i, radius + i);
    }
    painter.setBrush(ThemeColors::current(ColorToken::ToastBackground));
    painter.setPen(QPen(ThemeColors::current(ColorToken::Separator), 0.5));
    painter.drawRoundedRect(QRectF(pill), radius, radius);

    // The icon is vertically centred in the pill, then nudged down 1 pixel.
    const QRect iconRect(
        pill.left() + kPaddingX, pill.center().y() - kIconSize / 2 + 1, kIconSize, kIconSize);
    Icons::icon(m_icon, tokenOf(m_type)).paint(&painter, iconRect);
    painter.setFont(messageFont(font()));
    painter.setPen(ThemeColors::current(ColorToken::Text));
    // The text runs from the spacing after the icon up to kPaddingX inside the pill's right edge.
    const QRect textRect(iconRect.right() + 1 + kSpacing, pill.top(),
        pill.right() - kPaddingX - iconRect.right() - kSpacing, pill.height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_message);
}
