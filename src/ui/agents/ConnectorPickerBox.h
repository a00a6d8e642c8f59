#pragma once

#include "model/Connector.h"

#include <QComboBox>
#include <QIcon>
#include <QList>

class AgentEditorViewModel;
class AgentListViewModel;

// The editor's connector picker: the stored command-line connectors, then (after a separator)
// the API connectors, each under its display name and icon and tagged with its command; with
// no connector stored, "Claude Code" and "Gemini CLI" as stand-ins. Bound both ways to the
// editor's connector. A connector that is not offered (one deleted since the agent was saved)
// is listed first under its own name, so the box always shows the connector the agent has.
class ConnectorPickerBox : public QComboBox
{
    Q_OBJECT

public:
    ConnectorPickerBox(AgentEditorViewModel &model, AgentListViewModel &list, QWidget *parent = nullptr);

    // The commands offered, in order (separators left out).
    QStringList commands() const;
    // The stored connectors' commands in the picker's order, or the stand-ins when none is
    // stored; without the editor's own connector.
    static QStringList offeredCommands(const QList<Connector> &connectors);

    // A connector's 16-pixel menu icon (its bundled image, else its or the "cloud" symbol).
    static QIcon menuIcon(const Connector &connector);

private:
    void rebuild();
    void showSelection();

    AgentEditorViewModel &m_model;
    AgentListViewModel &m_list;
    // The editor's connector when it is listed only because it is the choice.
    QString m_unoffered;
};
