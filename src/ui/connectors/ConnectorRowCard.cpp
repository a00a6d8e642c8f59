/*
 * Builds one connector row as a horizontal strip of icon, name, status area, sign-in button and
 * enable switch, and keeps it in step with the view model. The constructor lays the strip out in
 * one of two shapes chosen by the wording, then calls setRow with no sign-in status. Later
 * refreshes call setRow again with the row and its command's known status. Clicks never change the
 * row here: the sign-in button and the switch only emit the row's id, and the new state arrives
 * through a later setRow.
 */
#include "ui/connectors/ConnectorRowCard.h"

#include "ui/common/ToggleSwitch.h"
#include "ui/common/ToneLabel.h"
#include "ui/common/ViewParts.h"
#include "ui/connectors/ConnectorSetupIcon.h"
#include "ui/connectors/ConnectorSetupSheet.h"
#include "ui/connectors/ConnectorStatusArea.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPushButton>

ConnectorRowCard::ConnectorRowCard(
    const ConnectorSetupViewModel::ConnectorRow &row, QWidget *parent, ConnectorStatusArea::Wording wording)
    : RoundedPanel(
        ColorToken::Text, wording == ConnectorStatusArea::Wording::setupSheet ? 0.05 : 0.0, 8, parent)
    , m_id(row.id)
{
    const bool card = wording == ConnectorStatusArea::Wording::setupSheet;
    setObjectName(QStringLiteral("connectorRow-") + row.id);
    auto *layout = new QHBoxLayout(this);
    if (card)
        layout->setContentsMargins(12, 8, 12, 8);
    else
        layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(10);
    m_icon = new ConnectorSetupIcon(
        ConnectorSetupSheet::connectorIcon(row.id), 16, ColorToken::SecondaryText, this);
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_name = new ToneLabel(row.displayName, 13, QFont::Medium, ColorToken::Text, this);
    m_name->setElided(true);
    m_status = new ConnectorStatusArea(this, wording);
    if (card) {
        // The fixed 110-pixel name column lines up the status areas of all cards in the sheet, and
        // the status takes the stretch. In the plain row the name stretches instead, which pushes
        // the status to the trailing edge.
        m_name->setFixedWidth(110);
        layout->addWidget(m_name, 0, Qt::AlignVCenter);
        layout->addWidget(m_status, 1, Qt::AlignVCenter);
    } else {
        layout->addWidget(m_name, 1, Qt::AlignVCenter);
        layout->addWidget(m_status, 0, Qt::AlignVCenter);
    }
    m_signIn = ViewParts::smallButton(tr("認証"), this);
    m_signIn->setObjectName(QStringLiteral("signInButton"));
    // The lambda reads m_id, which is set once in the initializer list and not changed by setRow.
    // The signal therefore carries the id the card was built for.
    connect(m_signIn, &QPushButton::clicked, this, [this] { Q_EMIT signInRequested(m_id); });
    layout->addWidget(m_signIn, 0, Qt::AlignVCenter);
    m_switch = new ToggleSwitch(this);
    m_switch->setObjectName(QStringLiteral("enableSwitch"));
    m_switch->setAccessibleName(row.displayName);
    connect(m_switch, &ToggleSwitch::clicked, this, [this] { Q_EMIT toggleRequested(m_id); });
    layout->addWidget(m_switch, 0, Qt::AlignVCenter);
    // Called with no status, so the sign-in button starts visible for a found tool that needs
    // sign-in until a status says it is authenticated.
    setRow(row, std::nullopt);
}

void ConnectorRowCard::setRow(
    const ConnectorSetupViewModel::ConnectorRow &row, const std::optional<ConnectorAuthStatus> &status)
{
    using Case = ConnectorSetupViewModel::DetectionStatus::Case;
    const bool needsSignIn = ConnectorSetupViewModel::authRequiredCommands().contains(row.id);
    const bool found = row.status.isFound();
    m_name->setText(row.displayName);
    m_status->setState(row, needsSignIn, status);
    // The button shows only when all three hold: the tool was found, its command is in the sign-in
    // set, and the given status is not authenticated. An unknown status (nullopt) counts as not
    // signed in, so the button shows.
    m_signIn->setVisible(found && needsSignIn && !(status && status->isAuthenticated()));
    // The switch hides for a row that is not found. setChecked still runs, so the switch already
    // holds isEnabled when it is shown again.
    m_switch->setVisible(found);
    m_switch->setChecked(row.isEnabled);

    const bool dimmed = row.status.kind == Case::notFound || row.status.kind == Case::outdated;
    // The effect is only swapped when the dimmed state flips, so a repeated setRow keeps the
    // existing effect instead of making a new one. Qt deletes a widget's previous graphics effect
    // when another one, or nullptr, is set.
    if (dimmed != m_dimmed) {
        m_dimmed = dimmed;
        if (dimmed) {
            auto *effect = new QGraphicsOpacityEffect(this);
            effect->setOpacity(0.5);
            setGraphicsEffect(effect);
        } else {
            setGraphicsEffect(nullptr);
        }
    }
}
