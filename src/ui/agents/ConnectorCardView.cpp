/*
 * Builds one connector row: the icon sits beside a column holding the display name and a line with
 * a coloured type badge and an optional version. setHighlighted and palette changes both go
 * through restyle, which recolours only the name and version labels. The badge's colours are taken
 * once, from the current scheme, when the card is built.
 */
#include "ui/agents/ConnectorCardView.h"

#include "connectors/CLIDetector.h"
#include "ui/agents/ConnectorIconView.h"
#include "ui/common/CapsuleLabel.h"
#include "ui/common/ThemeColors.h"
#include "ui/common/ViewParts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ConnectorCardView::ConnectorCardView(const Connector &connector, QWidget *parent)
    : QWidget(parent)
    , m_connector(connector)
{
    setObjectName(QStringLiteral("connectorCard"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    m_icon = new ConnectorIconView(connector.iconResource(), kIconSize, this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(1);
    m_name = ViewParts::label(
        CLIDetector::displayName(connector.command), 12, QFont::Medium, ColorToken::Text, this);
    m_name->setObjectName(QStringLiteral("connectorName"));
    // With the Ignored horizontal policy the layout can squeeze a long name below its text width
    // instead of widening the card.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_name);

    auto *details = new QHBoxLayout;
    details->setSpacing(4);
    // Every type other than cli gets the green "API" badge.
    const bool cli = connector.connectorType == ConnectorType::cli;
    const QColor badgeColour = ThemeColors::current(cli ? ColorToken::Blue : ColorToken::Green);
    QColor badgeFill = badgeColour;
    // The badge fill is its text colour at 15 % opacity.
    badgeFill.setAlphaF(0.15f);
    QFont badgeFont = font();
    badgeFont.setPixelSize(9);
    badgeFont.setWeight(QFont::DemiBold);
    m_badge = new CapsuleLabel(
        cli ? QStringLiteral("CLI") : QStringLiteral("API"), badgeFont, badgeColour, badgeFill, this);
    m_badge->setObjectName(QStringLiteral("typeBadge"));
    m_badge->setPadding(4, 1);
    m_badge->setCornerRadius(3);
    details->addWidget(m_badge);
    // An absent or empty version adds no label and leaves m_version null, which restyle checks
    // for.
    if (connector.version && !connector.version->isEmpty()) {
        m_version = ViewParts::label(
            tr("v%1").arg(*connector.version), 10, QFont::Normal, ColorToken::SecondaryText, this);
        m_version->setObjectName(QStringLiteral("connectorVersion"));
        details->addWidget(m_version);
    }
    // The stretch keeps the badge and the version packed to the left of the line.
    details->addStretch(1);
    column->addLayout(details);
    row->addLayout(column, 1);
}

void ConnectorCardView::setHighlighted(bool highlighted)
{
    // Nothing is recoloured when the state does not change.
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    restyle();
}

void ConnectorCardView::restyle()
{
    // On the selection the texts take the selection's text colour (the badge keeps its own).
    ViewParts::setLabelColour(
        m_name, ThemeColors::current(m_highlighted ? ColorToken::OnAccent : ColorToken::Text));
    // This check is needed because m_version is null for a connector without a version.
    if (m_version)
        ViewParts::setLabelColour(m_version,
            ThemeColors::current(m_highlighted ? ColorToken::OnAccent : ColorToken::SecondaryText));
}

void ConnectorCardView::changeEvent(QEvent *event)
{
    // The base handler runs first so the widget's own palette handling happens before the restyle
    // is queued.
    QWidget::changeEvent(event);
    // A theme switch: the texts take the new scheme's colours, once the new palette has
    // reached every child.
    if (ThemeColors::isPaletteChange(event))
        QMetaObject::invokeMethod(
            this, [this] { restyle(); }, Qt::QueuedConnection);
}
