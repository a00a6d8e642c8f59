/*
 * Draws one saved API connector as a rounded panel row: the provider icon, the name over a
 * provider label, a green "接続済み", then edit and delete buttons. The row does not act on clicks
 * itself; it emits editRequested with its stored copy of the connector, or deleteRequested with
 * that connector's command. The delete label's red is applied at construction and reapplied on
 * every palette change so that it follows the current theme.
 */
#include "ui/connectors/SavedAPIConnectorRow.h"

#include "connectors/CLIDetector.h"
#include "ui/common/ToneLabel.h"
#include "ui/common/ViewParts.h"
#include "ui/connectors/ConnectorSetupIcon.h"
#include "ui/connectors/ConnectorSetupSheet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

SavedAPIConnectorRow::SavedAPIConnectorRow(const Connector &connector, QWidget *parent)
    : RoundedPanel(ColorToken::Text, 0.05, 8, parent)
    , m_connector(connector)
{
    // The object name carries the command, e.g. "apiConnectorRow-" followed by the command, so
    // each row can be found by its connector.
    setObjectName(QStringLiteral("apiConnectorRow-") + connector.command);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);
    // A connector without a type gets the compatible icon, the same fallback providerColor uses.
    const APIConnectorType type = connector.apiConnectorType.value_or(APIConnectorType::openaiCompatible);
    layout->addWidget(new ConnectorSetupIcon(ConnectorSetupSheet::apiProviderIcon(type), 16,
                          providerColor(connector.apiConnectorType), this),
        0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto *name = new ToneLabel(
        CLIDetector::displayName(connector.command), 13, QFont::Medium, ColorToken::Text, this);
    name->setObjectName(QStringLiteral("apiConnectorName"));
    name->setElided(true);
    column->addWidget(name);
    const QString label = providerLabel(connector.apiConnectorType);
    // providerLabel is empty only for a connector without a type, and such a row gets no provider
    // line.
    if (!label.isEmpty()) {
        auto *provider = new ToneLabel(label, 10, QFont::Normal, ColorToken::SecondaryText, this);
        provider->setObjectName(QStringLiteral("apiConnectorProvider"));
        column->addWidget(provider);
    }
    // Stretch 1 lets the name column take the spare width, keeping the status text and buttons at
    // the trailing edge.
    layout->addLayout(column, 1);

    auto *connected = new ToneLabel(tr("接続済み"), 11, QFont::Normal, ColorToken::Green, this);
    layout->addWidget(connected, 0, Qt::AlignVCenter);
    m_edit = ViewParts::smallButton(tr("編集"), this);
    m_edit->setObjectName(QStringLiteral("editButton"));
    m_delete = ViewParts::smallButton(tr("削除"), this);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    layout->addWidget(m_edit, 0, Qt::AlignVCenter);
    layout->addWidget(m_delete, 0, Qt::AlignVCenter);
    styleDelete();
    // The lambdas read m_connector at click time, so both signals carry this row's own copy.
    connect(m_edit, &QPushButton::clicked, this, [this] { Q_EMIT editRequested(m_connector); });
    connect(m_delete, &QPushButton::clicked, this, [this] { Q_EMIT deleteRequested(m_connector.command); });
}

void SavedAPIConnectorRow::setPlainRow()
{
    // Zero opacity removes the fill, and the margins shrink to 2 pixels above and below with none
    // at the sides.
    setFill(ColorToken::Text, 0.0);
    layout()->setContentsMargins(0, 2, 0, 2);
}

ColorToken SavedAPIConnectorRow::providerColor(std::optional<APIConnectorType> type)
{
    switch (type.value_or(APIConnectorType::openaiCompatible)) {
    case APIConnectorType::openai:
        return ColorToken::Green;
    case APIConnectorType::openaiCompatible:
        return ColorToken::Teal;
    case APIConnectorType::anthropic:
        return ColorToken::Orange;
    case APIConnectorType::googleAI:
        return ColorToken::Blue;
    }
    // Reached only for a value outside the listed enumerators; it falls back to the compatible
    // teal.
    return ColorToken::Teal;
}

QString SavedAPIConnectorRow::providerLabel(std::optional<APIConnectorType> type)
{
    if (!type)
        return {};
    switch (*type) {
    case APIConnectorType::openai:
        return QStringLiteral("ChatGPT API");
    case APIConnectorType::openaiCompatible:
        return tr("OpenAI互換");
    case APIConnectorType::anthropic:
        return QStringLiteral("Claude API");
    case APIConnectorType::googleAI:
        return QStringLiteral("Gemini API");
    }
    // Same fallback as providerColor: an unlisted value yields no label.
    return {};
}

void SavedAPIConnectorRow::changeEvent(QEvent *event)
{
    // The base class handles the event first, then the delete label is recoloured.
    RoundedPanel::changeEvent(event);
    if (ThemeColors::isPaletteChange(event))
        styleDelete();
}

void SavedAPIConnectorRow::styleDelete()
{
    // The destructive role: the label in red.
    QPalette palette = m_delete->palette();
    // The red is read from the theme when this runs, which is why changeEvent calls it again after
    // a palette change.
    palette.setColor(QPalette::ButtonText, ThemeColors::current(ColorToken::Red));
    m_delete->setPalette(palette);
}
