#pragma once

#include <QString>
#include <QStringList>

class QMessageBox;
class QWidget;

// The two alerts of the connector lists (the set-up sheet's and the settings window's tab),
// built but not opened; each deletes itself when closed. The opener opens it with `open()`.
namespace ConnectorAlerts {

// "削除できません": the agents that still use the connector, in the order given.
QMessageBox *deleteBlocked(const QStringList &agentNames, QWidget *parent);
// No terminal could start the sign-in of `tool`: the command to run by hand, selectable.
QMessageBox *terminalCommand(const QString &tool, const QString &command, QWidget *parent);

} // namespace ConnectorAlerts
