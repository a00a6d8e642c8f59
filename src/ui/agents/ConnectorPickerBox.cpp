/*
 * Fills a combo box from the list model's connectors, keeps its selection in step with the
 * editor's connector and writes the user's picks back. offeredConnectors orders and groups the
 * entries. rebuild clears and refills the box, putting the editor's own connector on top when it
 * is not offered. showSelection selects the current command and calls rebuild whenever that extra
 * entry has to appear or go. Each item carries its command as data and separators carry none,
 * which both commands() and the activated handler rely on.
 */
#include "ui/agents/ConnectorPickerBox.h"

#include "connectors/CLIDetector.h"
#include "model/CLITool.h"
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
        // Separators have no data, so activating one writes nothing to the editor.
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

namespace {

// The stored connectors in the picker's order (command-line ones, then API ones), or the
// stand-ins when none is stored; `separator` is where the API group starts (-1: none).
QList<Connector> offeredConnectors(const QList<Connector> &connectors, int *separator)
{
    QList<Connector> offered;
    QList<Connector> apis;
    // Every connector type other than api counts as command-line here and goes into the first
    // group.
    for (const Connector &connector : connectors)
        (connector.connectorType == ConnectorType::api ? apis : offered) << connector;
    *separator = apis.isEmpty() ? -1 : int(offered.size());
    offered << apis;
    if (connectors.isEmpty()) {
        for (const CLITool &tool : CLITool::all()) {
            if (!tool.offeredWithoutConnectors)
                continue;
            Connector stand;
            stand.command = tool.command;
            offered << stand;
        }
    }
    return offered;
}

} // namespace

QStringList ConnectorPickerBox::offeredCommands(const QList<Connector> &connectors)
{
    int separator = -1;
    QStringList commands;
    for (const Connector &connector : offeredConnectors(connectors, &separator))
        commands << connector.command;
    return commands;
}

void ConnectorPickerBox::rebuild()
{
    // Signals are blocked so that clearing and refilling the box send no change signals while it
    // is being rebuilt.
    const QSignalBlocker blocker(this);
    clear();
    int separator = -1;
    const QList<Connector> offered = offeredConnectors(m_list.connectors(), &separator);
    const QString own = m_model.connector();
    // An empty editor connector counts as offered, so no extra entry is added for it.
    bool ownOffered = own.isEmpty();
    for (const Connector &connector : offered)
        ownOffered = ownOffered || connector.command == own;
    // The command is remembered so showSelection can tell when the extra entry has gone stale.
    m_unoffered = ownOffered ? QString() : own;
    if (!ownOffered) {
        Connector missing;
        missing.command = own;
        addItem(menuIcon(missing), CLIDetector::displayName(own), own);
        // The separator sets the extra entry apart from the offered list below it.
        insertSeparator(count());
    }
    for (int i = 0; i < offered.size(); ++i) {
        // The separator goes before the first API entry. Because it is inserted at count(), the
        // extra entry at the top does not shift its position.
        if (i == separator)
            insertSeparator(count());
        const Connector &connector = offered.at(i);
        addItem(menuIcon(connector), CLIDetector::displayName(connector.command), connector.command);
    }
    showSelection();
}

void ConnectorPickerBox::showSelection()
{
    const int index = findData(m_model.connector());
    // Another connector that is not offered is listed under its own name; one listed so that
    // is no longer the choice leaves the list.
    if ((index < 0 && !m_model.connector().isEmpty())
        || (!m_unoffered.isEmpty() && m_unoffered != m_model.connector())) {
        // rebuild ends by calling showSelection again. By then the editor's connector is listed
        // and m_unoffered either matches it or is empty, so this second pass does not rebuild
        // again.
        rebuild();
        return;
    }
    const QSignalBlocker blocker(this);
    // An empty connector gives index −1, which leaves the box with no selection.
    setCurrentIndex(index);
}
