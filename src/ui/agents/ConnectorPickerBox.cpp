#include "ui/agents/ConnectorPickerBox.h"

#include "connectors/CLIDetector.h"
#include "ui/agents/AgentEditorViewModel.h"
#include "ui/agents/AgentListViewModel.h"
#include "ui/agents/ConnectorIconView.h"
#include "ui/common/ThemeColors.h"

#include <QPixmap>
#include <QSignalBlocker>

ConnectorPickerBox::ConnectorPickerBox(AgentEditorViewModel &model, AgentListViewModel &list, QWidget *parent)
    : QComboBox(parent)
    , m_model(model)
    , m_list(list)
{
    setObjectName(QStringLiteral("connectorPicker"));
    setIconSize(QSize(16, 16));
    rebuild();
    connect(&m_list, &AgentListViewModel::connectorsChanged, this, &ConnectorPickerBox::rebuild);
    connect(&m_model, &AgentEditorViewModel::connectorChanged, this, &ConnectorPickerBox::showSelection);
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QString command = itemData(index).toString();
        if (!command.isEmpty())
            m_model.setConnector(command);
    });
}

QIcon ConnectorPickerBox::menuIcon(const Connector &connector)
{
    // Drawn at twice the size so the menu stays sharp on a doubled pixel ratio.
    return QIcon(QPixmap::fromImage(
        ConnectorIconView::render(connector.iconResource(), 32, ThemeColors::current(ColorToken::Text))));
}

QStringList ConnectorPickerBox::commands() const
{
    QStringList result;
    for (int i = 0; i < count(); ++i) {
        const QString command = itemData(i).toString();
        if (!command.isEmpty())
            result << command;
    }
    return result;
}

void ConnectorPickerBox::rebuild()
{
    const QSignalBlocker blocker(this);
    clear();
    const QList<Connector> &connectors = m_list.connectors();
    QList<Connector> apis;
    for (const Connector &connector : connectors) {
        if (connector.connectorType == ConnectorType::api) {
            apis << connector;
            continue;
        }
        addItem(menuIcon(connector), CLIDetector::displayName(connector.command), connector.command);
    }
    if (!apis.isEmpty()) {
        insertSeparator(count());
        for (const Connector &connector : apis)
            addItem(menuIcon(connector), CLIDetector::displayName(connector.command), connector.command);
    }
    if (connectors.isEmpty()) {
        for (const QString &command : {QStringLiteral("claude"), QStringLiteral("gemini")}) {
            Connector stand;
            stand.command = command;
            addItem(menuIcon(stand), CLIDetector::displayName(command), command);
        }
    }
    showSelection();
}

void ConnectorPickerBox::showSelection()
{
    const QSignalBlocker blocker(this);
    setCurrentIndex(findData(m_model.connector()));
}
