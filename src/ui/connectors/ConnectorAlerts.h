#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

class ConnectorSetupViewModel;
class QMessageBox;
class QWidget;

// The two alerts of the connector lists (the set-up sheet's and the settings window's tab),
// built but not opened; each deletes itself when closed. The opener opens it with `open()`.
namespace ConnectorAlerts {

// "削除できません": the agents that still use the connector, in the order given.
QMessageBox *deleteBlocked(const QStringList &agentNames, QWidget *parent);
// No terminal could start the sign-in of `tool`: the command to run by hand, selectable.
QMessageBox *terminalCommand(const QString &tool, const QString &command, QWidget *parent);

// What both lists do with them, `shown` being the list's slot for the one it shows:
// "削除できません" opened when `model` asks for it and none is open, its closing written back to
// `model`;
void showDeleteBlocked(ConnectorSetupViewModel &model, QWidget *parent, QPointer<QMessageBox> &shown);
// the terminal command opened in place of the one open before.
void showTerminalCommand(
    const QString &tool, const QString &command, QWidget *parent, QPointer<QMessageBox> &shown);

} // namespace ConnectorAlerts
