/*
 * Shows one agent as a clickable card in a selection grid. A fixed square area stacks a tinted
 * halo, the avatar, a check badge, a facilitator crown button and a lock overlay; trait tag
 * columns on either side appear only on hover, and the introduction marquee only while selected. A
 * click or Space emits toggleSelectionRequested unless the agent needs sign-in, and the crown
 * emits toggleFacilitatorRequested; the owner answers with setSelected and setFacilitator.
 * paintEvent draws the rounded card and, when selected, its shadow. restyle rebuilds every pixmap
 * and style sheet from the tint and the theme, and runs again on a colour scheme change.
 */
#include "ui/sessions/AgentSelectionCard.h"
#include "ui/common/ThemeColors.h"

#include "connectors/CLIDetector.h"
#include "model/PersonaPresets.h"
#include "ui/agents/AvatarView.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Icons.h"
#include "ui/sessions/MarqueeLabel.h"
#include "ui/sessions/WizardLook.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Room around the card's shape for its shadow.
constexpr int kShadowRoom = 6;
constexpr int kRadius = 12;
constexpr int kBadgeSize = 16;
constexpr int kCrownSize = 20;

// Unset traits are skipped, so a column holds only the tags that exist, with no gaps.
template<typename E> void addTrait(QStringList &labels, const std::optional<E> &value)
{
    if (value)
        labels.append(Traits::displayName(*value));
}

// The buffer has side×ratio physical pixels and carries the ratio, so drawing in logical units
// stays sharp: side 16 at ratio 2 gives a 32×32 buffer holding a 16-unit circle.
QPixmap circlePixmap(int side, const QColor &fill, qreal ratio)
{
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(0, 0, side, side));
    return pixmap;
}

} // namespace

AgentSelectionCard::AgentSelectionCard(Agent agent, bool needsAuth, QColor tint, QWidget *parent)
    : QWidget(parent)
    , m_agent(std::move(agent))
    , m_needsAuth(needsAuth)
    , m_tint(std::move(tint))
{
    setObjectName(QStringLiteral("agentSelectionCard"));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    // The cursor shows whether a click will do anything; a card that needs sign-in ignores clicks.
    setCursor(m_needsAuth ? Qt::ForbiddenCursor : Qt::PointingHandCursor);
    setAccessibleName(m_agent.name);
    // As tall as the tallest card of its grid row (a selected neighbour's line, a taller
    // script in a name).
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *stack = new QVBoxLayout(this);
    // Every margin includes kShadowRoom, so the content stays clear of the band where paintEvent
    // draws the shadow: the left margin is 10 + 6 = 16.
    stack->setContentsMargins(10 + kShadowRoom, 12 + kShadowRoom, 10 + kShadowRoom, 12 + kShadowRoom);
    stack->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(4);
    m_leftColumn = traitColumn(leftTraits(), Qt::AlignRight);
    m_leftColumn->setObjectName(QStringLiteral("leftTraits"));
    m_rightColumn = traitColumn(rightTraits(), Qt::AlignLeft);
    m_rightColumn->setObjectName(QStringLiteral("rightTraits"));

    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("avatarArea"));
    area->setFixedSize(kAvatarArea, kAvatarArea);
    // The halo fills the whole area, and the avatar and lock are centred on this point.
    const int centre = kAvatarArea / 2;
    m_halo = new QLabel(area);
    m_halo->setGeometry(0, 0, kAvatarArea, kAvatarArea);
    auto *avatar = new AvatarView(m_agent.avatar, kAvatarSize, area);
    avatar->setGeometry(centre - kAvatarSize / 2, centre - kAvatarSize / 2, kAvatarSize, kAvatarSize);
    m_badge = new QLabel(area);
    m_badge->setObjectName(QStringLiteral("checkBadge"));
    // The badge is centred 24 px right of and below the centre, at the avatar's lower right; the
    // crown below sits 24 px right of and above it, at the upper right.
    m_badge->setGeometry(centre + 24 - kBadgeSize / 2, centre + 24 - kBadgeSize / 2, kBadgeSize, kBadgeSize);
    m_crown = new QToolButton(area);
    m_crown->setObjectName(QStringLiteral("crownButton"));
    m_crown->setAutoRaise(true);
    m_crown->setFocusPolicy(Qt::TabFocus);
    m_crown->setIconSize(QSize(12, 12));
    m_crown->setGeometry(centre + 24 - kCrownSize / 2, centre - 24 - kCrownSize / 2, kCrownSize, kCrownSize);
    connect(m_crown, &QToolButton::clicked, this, &AgentSelectionCard::toggleFacilitatorRequested);
    m_lock = new QLabel(area);
    m_lock->setObjectName(QStringLiteral("lockOverlay"));
    m_lock->setGeometry(centre - kAvatarSize / 2, centre - kAvatarSize / 2, kAvatarSize, kAvatarSize);
    m_lock->setAlignment(Qt::AlignCenter);
    // The lock is set once, from needsAuth; nothing later toggles it.
    m_lock->setVisible(m_needsAuth);

    // Stretches on both sides centre the group. The columns have a fixed width and keep their size
    // while hidden, so the avatar does not shift on hover.
    top->addStretch(1);
    top->addWidget(m_leftColumn, 0, Qt::AlignVCenter);
    top->addWidget(area);
    top->addWidget(m_rightColumn, 0, Qt::AlignVCenter);
    top->addStretch(1);
    stack->addLayout(top);

    // A name too long for the card ends with "…"; a long one does not widen the card.
    m_name = new ElidedLabel(m_agent.name, this);
    // An Ignored horizontal policy keeps the name's text width out of the card's size hint.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_name->setFont(WizardLook::font(font(), 14, QFont::DemiBold));
    m_name->setObjectName(QStringLiteral("agentName"));
    m_name->setAlignment(Qt::AlignHCenter);
    stack->addWidget(m_name);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(4);
    m_chip = new QLabel(CLIDetector::displayName(m_agent.connector), this);
    m_chip->setObjectName(QStringLiteral("connectorChip"));
    m_chip->setFont(WizardLook::font(font(), 10, QFont::Medium));
    QString presetLabel;
    // The preset label stays empty and hidden unless the agent has a preset id that PersonaPresets
    // finds.
    if (m_agent.presetId) {
        if (const auto preset = PersonaPresets::find(*m_agent.presetId))
            presetLabel = preset->label;
    }
    m_preset = WizardLook::label(presetLabel, 10, QFont::Normal, ColorToken::SecondaryText, this);
    m_preset->setObjectName(QStringLiteral("presetLabel"));
    m_preset->setVisible(!presetLabel.isEmpty());
    chips->addStretch(1);
    chips->addWidget(m_chip);
    chips->addWidget(m_preset);
    chips->addStretch(1);
    stack->addLayout(chips);

    // When the line is empty no marquee is made; m_marquee stays null, and every later use checks
    // for that.
    const QString line = introductionLine(m_agent);
    if (!line.isEmpty()) {
        m_marquee = new MarqueeLabel(line, this);
        m_marquee->setVisible(false);
        stack->addWidget(m_marquee);
    }

    // A card stretched to its row's height keeps its content at the top.
    stack->addStretch(1);

    // The whole card, avatar and lock included, is drawn at half opacity.
    if (m_needsAuth) {
        auto *dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.5);
        setGraphicsEffect(dim);
    }
    // setSelected runs in full on a new card, because its badge is not yet hidden, so the halo,
    // badge, crown and marquee start hidden. setHovering hides the trait columns.
    setSelected(false);
    setHovering(false);
    restyle();
}

QString AgentSelectionCard::introductionLine(const Agent &agent)
{
    // An introduction that is set but empty wins over the persona and gives an empty line, so no
    // marquee.
    return agent.introduction ? *agent.introduction : agent.persona;
}

QStringList AgentSelectionCard::leftTraits() const
{
    QStringList labels;
    addTrait(labels, m_agent.traits.tone);
    addTrait(labels, m_agent.traits.role);
    addTrait(labels, m_agent.traits.thinking);
    addTrait(labels, m_agent.traits.energy);
    return labels;
}

QStringList AgentSelectionCard::rightTraits() const
{
    QStringList labels;
    addTrait(labels, m_agent.traits.values);
    addTrait(labels, m_agent.traits.knowledge);
    addTrait(labels, m_agent.traits.expression);
    return labels;
}

QWidget *AgentSelectionCard::traitColumn(const QStringList &labels, Qt::Alignment alignment)
{
    auto *column = new QWidget(this);
    column->setFixedWidth(kTraitColumnWidth);
    QSizePolicy policy = column->sizePolicy();
    // Keeping its size when hidden lets the column reserve its width while the card is not
    // hovered.
    policy.setRetainSizeWhenHidden(true);
    column->setSizePolicy(policy);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    for (const QString &text : labels) {
        auto *tag = new QLabel(text, column);
        tag->setObjectName(QStringLiteral("traitTag"));
        tag->setFont(WizardLook::font(font(), 9, QFont::Medium));
        layout->addWidget(tag, 0, alignment);
    }
    return column;
}

void AgentSelectionCard::setSelected(bool selected)
{
    // The visibility check lets the first call apply even when m_selected already matches.
    if (m_selected == selected && m_badge->isHidden() == !selected)
        return;
    m_selected = selected;
    m_halo->setVisible(selected);
    m_badge->setVisible(selected);
    m_crown->setVisible(selected);
    if (m_marquee)
        m_marquee->setVisible(selected);
    // A repaint is needed because paintEvent draws a selected card differently.
    update();
}

void AgentSelectionCard::setFacilitator(bool facilitator)
{
    if (m_facilitator == facilitator)
        return;
    m_facilitator = facilitator;
    updateCrown();
}

void AgentSelectionCard::updateCrown()
{
    QColor off = ThemeColors::current(ColorToken::Gray);
    // The unset crown is an outline in half-transparent gray; the set one is filled and yellow.
    off.setAlphaF(0.5);
    const QString crown = m_facilitator ? QStringLiteral("crown.fill") : QStringLiteral("crown");
    m_crown->setIcon(Icons::icon(crown, m_facilitator ? ThemeColors::current(ColorToken::Yellow) : off));
    m_crown->setProperty("symbol", crown);
}

void AgentSelectionCard::setHovering(bool hovering)
{
    m_hovering = hovering;
    m_leftColumn->setVisible(hovering);
    m_rightColumn->setVisible(hovering);
    if (m_marquee)
        m_marquee->setHovering(hovering);
}

void AgentSelectionCard::activate()
{
    // A card whose tool is not signed in cannot be chosen.
    if (!m_needsAuth)
        Q_EMIT toggleSelectionRequested();
}

void AgentSelectionCard::enterEvent(QEnterEvent *event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void AgentSelectionCard::leaveEvent(QEvent *event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void AgentSelectionCard::mousePressEvent(QMouseEvent *event)
{
    // Taken, so that the release comes here too.
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void AgentSelectionCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Activates only when the release is inside the card, so pressing and dragging off cancels.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    QWidget::mouseReleaseEvent(event);
}

void AgentSelectionCard::keyPressEvent(QKeyEvent *event)
{
    // Only a plain Space activates; any other key goes to QWidget, so it still works.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AgentSelectionCard::changeEvent(QEvent *event)
{
    // The pixmaps and style sheets have their colours baked in, so they must be rebuilt for the
    // new scheme.
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
    QWidget::changeEvent(event);
}

void AgentSelectionCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shape is inset by the shadow room on every side, leaving that band for the shadow.
    const QRectF shape = QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
    QPainterPath path;
    path.addRoundedRect(shape, kRadius, kRadius);
    if (m_selected) {
        // A soft shadow 2 pixels down, fading over the room around the shape.
        for (int step = kShadowRoom; step >= 1; --step) {
            QColor shadow = m_tint;
            shadow.setAlphaF(0.25 / kShadowRoom);
            QPainterPath ring;
            ring.addRoundedRect(
                shape.adjusted(-step, -step + 2, step, step + 2), kRadius + step, kRadius + step);
            painter.fillPath(ring, shadow);
        }
        QColor fill = m_tint;
        fill.setAlphaF(0.08);
        // The opaque window colour goes first so the 0.08 tint sits on a solid base and covers the
        // shadow layers under the shape.
        painter.fillPath(path, ThemeColors::current(ColorToken::Window));
        painter.fillPath(path, fill);
        painter.setPen(QPen(m_tint, 2));
    } else {
        painter.fillPath(path, WizardLook::color(ColorToken::SecondaryText, 0.04));
        painter.setPen(QPen(WizardLook::color(ColorToken::SecondaryText, 0.15), 1));
    }
    painter.drawPath(path);
    // A dotted accent outline is drawn over the border while the card has keyboard focus.
    if (hasFocus()) {
        painter.setPen(QPen(WizardLook::color(ColorToken::Accent, 0.6), 1, Qt::DotLine));
        painter.drawPath(path);
    }
}

void AgentSelectionCard::restyle()
{
    // Each pixmap is built for the device pixel ratio at the time restyle runs.
    const qreal ratio = devicePixelRatioF();
    QColor halo = m_tint;
    halo.setAlphaF(0.15);
    m_halo->setPixmap(circlePixmap(kAvatarArea, halo, ratio));

    // A white 14 px disc inset by 1 px sits under the check icon, so the icon's inner parts show
    // white rather than the halo behind it.
    QPixmap badge = circlePixmap(kBadgeSize, Qt::transparent, ratio);
    {
        QPainter painter(&badge);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(1, 1, 14, 14));
        Icons::icon(QStringLiteral("checkmark.circle.fill"), ThemeColors::current(ColorToken::Green))
            .paint(&painter, QRect(0, 0, kBadgeSize, kBadgeSize));
    }
    m_badge->setPixmap(badge);

    updateCrown();
    m_crown->setStyleSheet(QStringLiteral("QToolButton#crownButton { background: %1; border: none; "
                                          "border-radius: %2px; padding: 4px; }")
                               .arg(WizardLook::css(WizardLook::color(ColorToken::Window, 0.75)))
                               .arg(kCrownSize / 2));

    // A black circle at alpha 77 of 255 (about 30%) darkens the avatar; the 20 px lock icon is
    // centred by offsetting it (kAvatarSize − 20) / 2 on each axis.
    QPixmap lock = circlePixmap(kAvatarSize, QColor(0, 0, 0, 77), ratio);
    {
        QPainter painter(&lock);
        Icons::icon(QStringLiteral("lock.fill"), ThemeColors::current(ColorToken::Orange))
            .paint(&painter, QRect((kAvatarSize - 20) / 2, (kAvatarSize - 20) / 2, 20, 20));
    }
    m_lock->setPixmap(lock);

    QColor tagFill = m_tint;
    tagFill.setAlphaF(0.1);
    // One style sheet serves both columns and styles their traitTag labels with the tint at full
    // strength for text and at 0.1 alpha for the fill.
    const QString tagStyle
        = QStringLiteral("QLabel#traitTag { color: %1; background: %2; border-radius: 7px; "
                         "padding: 2px 5px; }")
              .arg(WizardLook::css(m_tint), WizardLook::css(tagFill));
    m_leftColumn->setStyleSheet(tagStyle);
    m_rightColumn->setStyleSheet(tagStyle);
    m_chip->setStyleSheet(
        QStringLiteral("QLabel#connectorChip { color: white; background: %1; border-radius: "
                       "8px; padding: 2px 6px; }")
            .arg(WizardLook::css(m_tint)));
    WizardLook::setLabelColor(m_name, ThemeColors::current(ColorToken::Text));
    WizardLook::setLabelColor(m_preset, ThemeColors::current(ColorToken::SecondaryText));
    if (m_marquee)
        m_marquee->setTextColor(ThemeColors::current(ColorToken::SecondaryText));
}
