/*
 * Builds one agent row: the avatar, a column of texts, and dimming and a moon badge for agents on
 * vacation. Every text made through textLabel or cutLabel is recorded with its colour token in
 * m_tokens. restyle recolours them all, using OnAccent while highlighted and each label's own
 * token otherwise. A palette change queues restyle so the colours follow the theme. Icon labels
 * are not recorded and keep their colours.
 */
#include "ui/agents/AgentCardView.h"

#include "connectors/CLIDetector.h"
#include "ui/agents/AvatarView.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemeColors.h"
#include "ui/common/ViewParts.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The avatar's side. Its group widget is 2 px larger so the badge can sit over the corner.
constexpr int kAvatarSize = 32;

QLabel *symbolLabel(const QString &name, int side, ColorToken token, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The label is fixed to the icon's side so layouts never stretch it.
    label->setPixmap(Icons::icon(name, token).pixmap(side, side));
    label->setFixedSize(side, side);
    return label;
}

void setOpacity(QWidget *widget, qreal opacity)
{
    // The effect is parented to the widget. A later setGraphicsEffect on the same widget replaces
    // it.
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(opacity);
    widget->setGraphicsEffect(effect);
}

} // namespace

QLabel *AgentCardView::textLabel(
    const QString &text, int pixelSize, ColorToken token, bool medium, QWidget *parent)
{
    QLabel *label = ViewParts::label(text, pixelSize, medium ? QFont::Medium : QFont::Normal, token, parent);
    // Recording the label lets restyle recolour it; without this it would keep its first colour
    // through highlights and theme switches.
    m_tokens.append({label, token});
    return label;
}

QLabel *AgentCardView::cutLabel(
    const QString &text, int pixelSize, ColorToken token, bool medium, QWidget *parent)
{
    // A text longer than the row ends with "…"; it takes only the width the row leaves.
    auto *label = new ElidedLabel(text, parent);
    // An ignored horizontal policy lets the layout shrink the label below its text width, which is
    // what makes it elide.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(medium ? QFont::Medium : QFont::Normal);
    label->setFont(font);
    ViewParts::setLabelColour(label, ThemeColors::current(token));
    m_tokens.append({label, token});
    return label;
}

void AgentCardView::setHighlighted(bool highlighted)
{
    // Skips a restyle when the state is unchanged.
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    restyle();
}

void AgentCardView::restyle()
{
    // On the selection every text takes the selection's text colour; the purple vacation tag
    // and the grey connector name cannot be read on it.
    for (const auto &[label, token] : std::as_const(m_tokens))
        ViewParts::setLabelColour(label, ThemeColors::current(m_highlighted ? ColorToken::OnAccent : token));
}

void AgentCardView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A theme switch: the texts take the new scheme's colours, once the new palette has
    // reached every child.
    if (ThemeColors::isPaletteChange(event))
        QMetaObject::invokeMethod(
            this, [this] { restyle(); }, Qt::QueuedConnection);
}

AgentCardView::AgentCardView(const Agent &agent, QWidget *parent)
    : QWidget(parent)
    , m_agent(agent)
{
    setObjectName(QStringLiteral("agentCard"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);

    // The avatar with the moon badge over its lower right corner.
    auto *avatarGroup = new QWidget(this);
    avatarGroup->setFixedSize(kAvatarSize + 2, kAvatarSize + 2);
    m_avatar = new AvatarView(agent.avatar, kAvatarSize, avatarGroup);
    if (agent.isOnVacation) {
        setOpacity(m_avatar, 0.4);
        m_moon = symbolLabel(QStringLiteral("moon.zzz.fill"), 12, ColorToken::Purple, avatarGroup);
        m_moon->setObjectName(QStringLiteral("moonBadge"));
        // The group is 34 px and the badge 12, so it sits at (22, 22) and overlaps the 32 px
        // avatar's lower right corner.
        m_moon->move(kAvatarSize + 2 - 12, kAvatarSize + 2 - 12);
    }
    row->addWidget(avatarGroup, 0, Qt::AlignVCenter);

    auto *texts = new QWidget(this);
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto *first = new QHBoxLayout;
    first->setSpacing(4);
    m_name = cutLabel(agent.name, 12, ColorToken::Text, true, texts);
    m_name->setObjectName(QStringLiteral("agentName"));
    // A floor of three "M" widths keeps a long name eliding rather than shrinking to nothing.
    m_name->setMinimumWidth(m_name->fontMetrics().horizontalAdvance(QStringLiteral("MMM")));
    // Stretch 1 gives the name the width left over, while the connector, star and tag keep their
    // natural sizes.
    first->addWidget(m_name, 1);
    m_connector
        = textLabel(CLIDetector::displayName(agent.connector), 10, ColorToken::SecondaryText, false, texts);
    first->addWidget(m_connector);
    if (agent.isFacilitator) {
        m_star = symbolLabel(QStringLiteral("star.fill"), 9, ColorToken::Yellow, texts);
        m_star->setObjectName(QStringLiteral("facilitatorStar"));
        first->addWidget(m_star);
    }
    if (agent.isOnVacation) {
        m_vacation = textLabel(tr("休暇中"), 9, ColorToken::Purple, false, texts);
        m_vacation->setObjectName(QStringLiteral("vacationTag"));
        first->addWidget(m_vacation);
    }
    first->addStretch(0);
    column->addLayout(first);
    const QString persona = agent.personaDisplayName();
    // The persona line appears only when personaDisplayName is non-empty, so the row is one line
    // otherwise.
    if (!persona.isEmpty()) {
        m_persona = cutLabel(persona, 10, ColorToken::SecondaryText, false, texts);
        m_persona->setObjectName(QStringLiteral("personaName"));
        column->addWidget(m_persona);
    }
    if (agent.isOnVacation)
        setOpacity(texts, 0.6);
    row->addWidget(texts, 1);
}
