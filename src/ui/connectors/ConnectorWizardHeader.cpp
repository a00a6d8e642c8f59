/*
 * Builds the header row the connector wizards share: a flat back button, a title over a subtitle,
 * and a fixed 22-pixel symbol at the trailing edge. A click on the back button is re-emitted as
 * backRequested. setTexts and setBackVisible change only the labels and the button, and title and
 * subtitle read the labels back.
 */
#include "ui/connectors/ConnectorWizardHeader.h"

#include "ui/common/Icons.h"
#include "ui/common/SymbolView.h"
#include "ui/common/ToneLabel.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

ConnectorWizardHeader::ConnectorWizardHeader(const QString &symbol, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("wizardHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(12);
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setAutoRaise(true);
    m_back->setIcon(Icons::icon(QStringLiteral("chevron.left"), ColorToken::SecondaryText));
    m_back->setIconSize(QSize(14, 14));
    m_back->setToolTip(tr("戻る"));
    // Signal-to-signal connection: the click is forwarded unchanged and nothing is handled here.
    connect(m_back, &QToolButton::clicked, this, &ConnectorWizardHeader::backRequested);
    row->addWidget(m_back, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_title = new ToneLabel(QString(), 14, QFont::DemiBold, ColorToken::Text, this);
    m_title->setObjectName(QStringLiteral("wizardTitle"));
    m_subtitle = new ToneLabel(QString(), 11, QFont::Normal, ColorToken::SecondaryText, this);
    m_subtitle->setObjectName(QStringLiteral("wizardSubtitle"));
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    // Stretch 1 gives the text column all spare width, which pushes the symbol to the trailing
    // edge.
    row->addLayout(texts, 1);
    // The symbol view is not kept in a member, so it cannot be changed after construction.
    row->addWidget(new SymbolView(symbol, 22, ColorToken::SecondaryText, this), 0, Qt::AlignVCenter);
}

void ConnectorWizardHeader::setTexts(const QString &title, const QString &subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
}

void ConnectorWizardHeader::setBackVisible(bool visible)
{
    m_back->setVisible(visible);
}

QString ConnectorWizardHeader::title() const
{
    return m_title->text();
}

QString ConnectorWizardHeader::subtitle() const
{
    return m_subtitle->text();
}
