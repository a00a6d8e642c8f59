/*
 * Builds a fixed-size profile card from its own copy of an agent, stacking the parts top to bottom
 * in one column. Each optional part is made only when the agent has content for it, and each part
 * that is made can widen `natural`, the one-line width that part would need. The card's width is
 * that widest need plus the insets, capped at kMaxWidth, and its height follows from the wrapped
 * texts at that width.
 */
#include "ui/agents/AgentProfilePopover.h"

#include "connectors/CLIDetector.h"
#include "ui/agents/AvatarView.h"
#include "ui/agents/ConnectorColor.h"
#include "ui/common/CapsuleLabel.h"
#include "ui/common/FlowLayout.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemeColors.h"
#include "ui/common/ViewParts.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kInset = 16;

// Takes the colour by value, so the caller's colour keeps its own alpha.
QColor withAlpha(QColor colour, float alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

QFont sized(QFont font, int pixelSize, QFont::Weight weight)
{
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The display names of the set traits in the fixed order tone … expression.
QStringList traitNames(const TraitSelection &traits)
{
    QStringList names;
    // An unset trait is skipped, so the list holds only the set ones and can come back empty.
    const auto add = [&names](const auto &value) {
        if (value)
            names.append(Traits::displayName(*value));
    };
    add(traits.tone);
    add(traits.role);
    add(traits.thinking);
    add(traits.energy);
    add(traits.values);
    add(traits.knowledge);
    add(traits.expression);
    return names;
}

// The width a text needs on one line for each of its lines.
int widestLine(const QFontMetrics &metrics, const QString &text)
{
    int widest = 0;
    // Splits on explicit line breaks only; for example, "ab\ncdef" yields the advance of "cdef".
    // Wrapping done later by a label is not taken into account here.
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    return widest;
}

} // namespace

AgentProfilePopover::AgentProfilePopover(Agent agent, QWidget *parent)
    : QWidget(parent)
    , m_agent(std::move(agent))
{
    setObjectName(QStringLiteral("agentProfilePopover"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kInset, kInset, kInset, kInset);
    column->setSpacing(12);
    // Starts from the avatar's side, so the card is never narrower than the avatar plus the
    // insets.
    int natural = kAvatarSize;

    m_avatar = new AvatarView(m_agent.avatar, kAvatarSize, this);
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);

    m_name = ViewParts::label(m_agent.name, 15, QFont::DemiBold, ColorToken::Text, this);
    m_name->setObjectName(QStringLiteral("profileName"));
    m_name->setAlignment(Qt::AlignHCenter);
    m_name->setWordWrap(true);
    // Measures the name unwrapped; a name wider than the cap wraps instead of widening the card
    // further.
    natural = qMax(natural, widestLine(m_name->fontMetrics(), m_agent.name));
    column->addWidget(m_name);

    const QColor secondary = ThemeColors::current(ColorToken::SecondaryText);
    const QFont chipFont = sized(font(), 11, QFont::Medium);
    auto *connectorRow = new QHBoxLayout;
    connectorRow->setSpacing(6);
    connectorRow->addStretch(1);
    m_connector = new CapsuleLabel(CLIDetector::displayName(m_agent.connector), chipFont,
        ThemeColors::current(ColorToken::OnAccent), connectorColor(m_agent), this);
    m_connector->setObjectName(QStringLiteral("connectorChip"));
    connectorRow->addWidget(m_connector, 0, Qt::AlignVCenter);
    // The row's width mirrors its layout: chip, then 6 px spacing, then the model label. For
    // example, a 60 px chip and an 80 px model give 146.
    int rowWidth = m_connector->sizeHint().width();
    // A model string that is present but empty shows no label, the same as having no model.
    if (m_agent.model && !m_agent.model->isEmpty()) {
        m_model = ViewParts::label(*m_agent.model, 11, QFont::Normal, ColorToken::SecondaryText, this);
        m_model->setObjectName(QStringLiteral("modelName"));
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(11);
        m_model->setFont(mono);
        connectorRow->addWidget(m_model, 0, Qt::AlignVCenter);
        rowWidth += 6 + m_model->sizeHint().width();
    }
    connectorRow->addStretch(1);
    column->addLayout(connectorRow);
    natural = qMax(natural, rowWidth);

    const QString personaName = m_agent.personaDisplayName();
    if (!personaName.isEmpty()) {
        m_persona = new CapsuleLabel(personaName, chipFont, secondary, withAlpha(secondary, 0.12f), this);
        m_persona->setObjectName(QStringLiteral("personaChip"));
        column->addWidget(m_persona, 0, Qt::AlignHCenter);
        natural = qMax(natural, m_persona->sizeHint().width());
    }

    QString description;
    // The self-introduction wins when it is non-empty; otherwise the persona text is shown. When
    // both are empty, no description label is made.
    if (m_agent.introduction && !m_agent.introduction->isEmpty())
        description = *m_agent.introduction;
    else if (!m_agent.persona.isEmpty())
        description = m_agent.persona;
    if (!description.isEmpty()) {
        m_description = ViewParts::label(description, 13, QFont::Normal, ColorToken::SecondaryText, this);
        m_description->setObjectName(QStringLiteral("profileDescription"));
        m_description->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_description->setWordWrap(true);
        column->addWidget(m_description);
        natural = qMax(natural, widestLine(m_description->fontMetrics(), description));
    }

    const QStringList traits = traitNames(m_agent.traits);
    if (!traits.isEmpty()) {
        auto *chips = new QWidget(this);
        chips->setObjectName(QStringLiteral("traitChips"));
        auto *flow = new FlowLayout(4, chips);
        const QFont traitFont = sized(font(), 10, QFont::Medium);
        const QColor text = ThemeColors::current(ColorToken::Text);
        int total = 0;
        for (const QString &trait : traits) {
            auto *chip = new CapsuleLabel(trait, traitFont, text, withAlpha(secondary, 0.12f), chips);
            flow->addWidget(chip);
            m_traits.append(chip);
            // Adds the flow layout's 4 px gap before each chip after the first, so chips of 40 and
            // 50 px total 94. This is the width they need if all fit on one line.
            total += (total > 0 ? 4 : 0) + chip->sizeHint().width();
        }
        column->addWidget(chips);
        natural = qMax(natural, total);
    }

    if (m_agent.webSearchEnabled) {
        const QColor blue = ThemeColors::current(ColorToken::Blue);
        m_webSearch = new CapsuleLabel(
            tr("Web Search"), sized(font(), 10, QFont::Medium), blue, withAlpha(blue, 0.1f), this);
        m_webSearch->setObjectName(QStringLiteral("webSearchBadge"));
        m_webSearch->setIcon(Icons::icon(QStringLiteral("globe"), blue), 10, 4);
        column->addWidget(m_webSearch, 0, Qt::AlignHCenter);
        natural = qMax(natural, m_webSearch->sizeHint().width());
    }

    // As wide as the widest part needs, never wider than the card's limit, and as high as the
    // wrapped texts need at that width (a popover host sizes itself from the card).
    const int width = qMin(kMaxWidth, natural + 2 * kInset);
    const int height = heightForWidth(width);
    // heightForWidth gives no positive value when the layout cannot compute one; in that case the
    // size hint's height is used.
    setFixedSize(width, height > 0 ? height : sizeHint().height());
}
