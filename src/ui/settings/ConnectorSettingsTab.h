#pragma once

#include "app/ConnectorSetupServices.h"
#include "ui/connectors/ConnectorSetupSheet.h"
#include "ui/connectors/ConnectorSetupViewModel.h"
#include "ui/settings/SettingsForm.h"

#include <QHash>
#include <QPointer>
#include <QSet>

class ConnectorRowCard;
class LinkButton;
class QMessageBox;
class SavedAPIConnectorRow;
class SettingsSection;
class ToneLabel;

// The settings window's "コネクタ" tab: the command-line tools, the local servers and the saved
// API connectors, each with its state, the tools' sign-in, a switch per found connector, the
// API connector sheet and a new detection. Everything lives in a connector set-up view model of
// its own; the tab only shows it and hands it the user's actions.
//
// Detection runs on the tab's first appearance only (and on "再検出"). The switches always show
// what the connectors table holds: after each detection, each return to the application (which
// re-reads the tools' sign-in), each showing of the tab and each flip. A switch stores or
// removes its own connector alone, and never removes one that agents use (the delete-blocked
// alert names them). Closing the window at any moment is safe: the sheet and the alerts belong
// to it, and nothing that ends later touches the tab or writes for it.
class ConnectorSettingsTab : public SettingsForm
{
    Q_OBJECT

public:
    explicit ConnectorSettingsTab(ConnectorSetupServices services, QWidget *parent = nullptr);
    ~ConnectorSettingsTab() override;

    ConnectorSetupViewModel &viewModel() const { return *m_model; }
    bool hasDetected() const { return m_hasDetected; }

    SettingsSection *cliSection() const { return m_cliSection; }
    SettingsSection *apiSection() const { return m_apiSection; }
    SettingsSection *onDeviceSection() const { return m_onDeviceSection; }
    SettingsSection *detectionSection() const { return m_detectionSection; }
    ConnectorRowCard *connectorRow(const QString &id) const { return m_rows.value(id); }
    SavedAPIConnectorRow *apiRow(const QString &command) const { return m_apiRows.value(command); }
    ToneLabel *noCLIText() const { return m_noCLI; }
    ToneLabel *noAPIText() const { return m_noAPI; }
    LinkButton *addAPIButton() const { return m_addAPI; }
    LinkButton *redetectButton() const { return m_redetect; }
    QWidget *detectingIndicator() const { return m_detecting; }
    // The connector set-up sheet while it is open.
    ConnectorSetupSheet *sheet() const { return m_sheet; }
    QMessageBox *deleteBlockedBox() const { return m_deleteBlocked; }
    QMessageBox *terminalBox() const { return m_terminalBox; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void syncRows();
    void syncAPIRows();
    ConnectorRowCard *rowWidget(const ConnectorSetupViewModel::ConnectorRow &row);
    void flip(const QString &id);
    void deleteAPIConnector(const QString &command);
    void openSheet(ConnectorSetupSheet::InitialMode mode);
    void sheetClosed(bool saved);
    void showDeleteBlocked();
    void showTerminalCommand(const QString &tool, const QString &command);

    ConnectorSetupServices m_services;
    ConnectorSetupViewModel *m_model = nullptr;
    bool m_hasDetected = false;

    SettingsSection *m_cliSection = nullptr;
    SettingsSection *m_apiSection = nullptr;
    SettingsSection *m_onDeviceSection = nullptr;
    SettingsSection *m_detectionSection = nullptr;
    QHash<QString, ConnectorRowCard *> m_rows;
    QList<QWidget *> m_serverRows; // the local servers' rows, in the view model's order
    QHash<QString, SavedAPIConnectorRow *> m_apiRows;
    ToneLabel *m_noCLI = nullptr;
    ToneLabel *m_noAPI = nullptr;
    LinkButton *m_addAPI = nullptr;
    QWidget *m_addAPIRow = nullptr;
    LinkButton *m_redetect = nullptr;
    QWidget *m_redetectRow = nullptr;
    QWidget *m_detecting = nullptr;

    QPointer<ConnectorSetupSheet> m_sheet;
    QPointer<QMessageBox> m_deleteBlocked;
    QPointer<QMessageBox> m_terminalBox;
};
