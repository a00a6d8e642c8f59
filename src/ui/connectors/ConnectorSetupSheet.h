#pragma once

#include "app/ConnectorSetupServices.h"
#include "model/Connector.h"
#include "model/ConnectorIconResource.h"
#include "ui/common/GuardedDialog.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <optional>

class APIWizardView;
class CLIWizardView;
class ConnectorListScreen;
class ConnectorSetupViewModel;
class QAbstractButton;
class QStackedWidget;

// The connector set-up sheet: the list of connectors, the wizard that adds a tool by its path
// and the API connector wizard, one at a time as the view model's screen says. Each sheet has a
// new view model. It never closes itself: it reports `completed` and its opener closes it;
// closing aborts the connection test still running. Escape and the window's close button press
// the shown screen's cancel button, and do nothing while it is off (a tool being added).
// Whenever the application becomes active again the tools' sign-in states are re-read.
class ConnectorSetupSheet : public GuardedDialog
{
    Q_OBJECT

public:
    // The screen the sheet opens on.
    struct InitialMode
    {
        enum class Kind { editAPI, list, addCLI, addAPI };

        Kind kind = Kind::list;
        std::optional<Connector> connector; // editAPI

        static InitialMode list() { return {Kind::list, std::nullopt}; }
        static InitialMode addCLI() { return {Kind::addCLI, std::nullopt}; }
        static InitialMode addAPI() { return {Kind::addAPI, std::nullopt}; }
        static InitialMode editAPI(const Connector &connector) { return {Kind::editAPI, connector}; }
    };

    ConnectorSetupSheet(
        ConnectorSetupServices services, InitialMode mode, bool isFirstLaunch, QWidget *parent = nullptr);
    ~ConnectorSetupSheet() override;

    // Opens a new sheet window-modal over `parent`, closes it when it completes and then calls
    // `closed` with whether it saved.
    static ConnectorSetupSheet *present(ConnectorSetupServices services, QWidget *parent,
        std::function<void(bool saved)> closed, InitialMode mode = InitialMode::list());

    // The picture of a detected connector's row, by its id, and of an API provider.
    static ConnectorIconResource connectorIcon(const QString &id);
    static ConnectorIconResource apiProviderIcon(APIConnectorType type);

    ConnectorSetupViewModel &viewModel() const { return *m_model; }
    const InitialMode &initialMode() const { return m_initialMode; }
    bool isFirstLaunch() const { return m_isFirstLaunch; }
    // Null unless the sheet opened on its list.
    ConnectorListScreen *listScreen() const { return m_list; }
    CLIWizardView *cliWizard() const { return m_cliWizard; }
    APIWizardView *apiWizard() const { return m_apiWizard; }
    QWidget *shownScreen() const;
    // The shown screen's cancel button when it has one that can be pressed now.
    QAbstractButton *shownCancelButton() const;
    QMessageBox *deleteBlockedBox() const { return m_deleteBlocked; }
    QMessageBox *terminalBox() const { return m_terminalBox; }

    // The application or this window became active: re-reads the sign-in states, once for
    // both notices of one return.
    void noteActivation();

    void done(int result) override;
    void reject() override;

Q_SIGNALS:
    void completed(bool saved);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void runInitialOperation();
    void syncScreen();
    void syncDefaultButton();
    void showDeleteBlocked();
    void showTerminalCommand(const QString &tool, const QString &command);

    ConnectorSetupViewModel *m_model = nullptr;
    InitialMode m_initialMode;
    bool m_isFirstLaunch = false;
    bool m_started = false;
    QStackedWidget *m_screens = nullptr;
    QWidget *m_empty = nullptr;
    ConnectorListScreen *m_list = nullptr;
    CLIWizardView *m_cliWizard = nullptr;
    APIWizardView *m_apiWizard = nullptr;
    QPointer<QMessageBox> m_deleteBlocked;
    QPointer<QMessageBox> m_terminalBox;
    QElapsedTimer m_lastActivation;
};
