/*
 * Builds the set-up sheet as a stack of screens and keeps the shown screen and its default button
 * in step with the view model's sheet mode and CLI wizard step. The stack holds an empty
 * placeholder, the list (only when the sheet opens on it), the CLI wizard and the API wizard.
 * Results leave only through `completed`: from the list's save or cancel, or, in a sheet opened on
 * a wizard, from the model returning to list mode. present() turns `completed` into finishing and
 * deleting the sheet. The opening operation runs once, on the first show. Activation notices that
 * arrive close together are merged into one re-read of sign-in states.
 */
#include "ui/connectors/ConnectorSetupSheet.h"

#include "ui/connectors/APIWizardView.h"
#include "ui/connectors/CLIWizardView.h"
#include "ui/connectors/ConnectorAlerts.h"
#include "ui/connectors/ConnectorListScreen.h"
#include "ui/connectors/ConnectorSetupViewModel.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Both notices of one return to the application (its activation and the window's) come
// within this time of each other.
constexpr qint64 kActivationMergeMs = 1000;

} // namespace

ConnectorSetupSheet::ConnectorSetupSheet(
    ConnectorSetupServices services, InitialMode mode, bool isFirstLaunch, QWidget *parent)
    : GuardedDialog(parent)
    , m_model(new ConnectorSetupViewModel(std::move(services), this))
    , m_initialMode(std::move(mode))
    , m_isFirstLaunch(isFirstLaunch)
{
    setObjectName(QStringLiteral("connectorSetupSheet"));
    setWindowTitle(tr("コネクタの管理"));
    m_model->setIsFirstLaunch(isFirstLaunch);
    // The size follows the opening mode alone: a list sheet keeps it while a wizard shows.
    setFixedSize(540, m_initialMode.kind == InitialMode::Kind::list ? 560 : 480);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_screens = new QStackedWidget(this);
    // Shown in list mode when there is no list screen, so a sheet opened on a wizard shows a blank
    // page rather than a missing widget.
    m_empty = new QWidget(m_screens);
    m_screens->addWidget(m_empty);
    if (m_initialMode.kind == InitialMode::Kind::list) {
        m_list = new ConnectorListScreen(*m_model, m_screens);
        m_screens->addWidget(m_list);
        connect(m_list, &ConnectorListScreen::saveRequested, this, [this] {
            // A refused save (a switched-off connector that agents use) stays open on its alert.
            if (m_model->save())
                Q_EMIT completed(true);
        });
        connect(m_list, &ConnectorListScreen::cancelRequested, this, [this] { Q_EMIT completed(false); });
    }
    m_cliWizard = new CLIWizardView(*m_model, m_screens);
    m_screens->addWidget(m_cliWizard);
    m_apiWizard = new APIWizardView(*m_model, m_screens);
    m_screens->addWidget(m_apiWizard);
    column->addWidget(m_screens);

    // Return presses only the shown screen's own default button (a dialog has one at a time).
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);
    // Moving between the path and the confirmation step of the CLI wizard changes which of its
    // buttons is the default, so the default is re-chosen on each step change.
    connect(m_model, &ConnectorSetupViewModel::cliWizardStepChanged, this,
        &ConnectorSetupSheet::syncDefaultButton);

    // A sheet opened on a wizard has no list screen, so the model returning to list mode means
    // that wizard ended; it completes with whatever the model recorded as saved.
    connect(m_model, &ConnectorSetupViewModel::sheetModeChanged, this, [this] {
        syncScreen();
        if (m_initialMode.kind != InitialMode::Kind::list
            && m_model->sheetMode() == ConnectorSetupViewModel::SheetMode::list)
            Q_EMIT completed(m_model->didSave());
    });
    connect(m_model, &ConnectorSetupViewModel::deleteBlockedAlertChanged, this,
        &ConnectorSetupSheet::showDeleteBlocked);
    connect(m_model, &ConnectorSetupViewModel::terminalUnavailable, this,
        &ConnectorSetupSheet::showTerminalCommand);
    // This is the application-level notice; event() also reports the window's own activation, and
    // noteActivation() collapses the pair into a single refresh.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            noteActivation();
    });
    // Shows the model's starting mode before the first show; runInitialOperation() may then switch
    // to a wizard.
    syncScreen();
}

ConnectorSetupSheet::~ConnectorSetupSheet() = default;

ConnectorSetupSheet *ConnectorSetupSheet::present(
    ConnectorSetupServices services, QWidget *parent, std::function<void(bool)> closed, InitialMode mode)
{
    // Sheets opened through present() are never marked as first launch.
    auto *sheet = new ConnectorSetupSheet(std::move(services), std::move(mode), false, parent);
    sheet->setWindowModality(Qt::WindowModal);
    // The sheet is the context object, so the connection goes away with it. deleteLater() only
    // schedules deletion, so `closed` still runs while the sheet exists; an empty `closed` is
    // skipped.
    connect(sheet, &ConnectorSetupSheet::completed, sheet, [sheet, closed = std::move(closed)](bool saved) {
        sheet->finish(saved ? QDialog::Accepted : QDialog::Rejected);
        sheet->deleteLater();
        if (closed)
            closed(saved);
    });
    // open() returns at once, and the caller gets the sheet while it is still showing.
    sheet->open();
    return sheet;
}

ConnectorIconResource ConnectorSetupSheet::connectorIcon(const QString &id)
{
    return Connector::commandIcon(id).value_or(ConnectorIconResource::system(QStringLiteral("terminal")));
}

ConnectorIconResource ConnectorSetupSheet::apiProviderIcon(APIConnectorType type)
{
    return Connector::providerIcon(type).value_or(
        ConnectorIconResource::system(QStringLiteral("server.rack")));
}

QWidget *ConnectorSetupSheet::shownScreen() const
{
    return m_screens->currentWidget();
}

QAbstractButton *ConnectorSetupSheet::shownCancelButton() const
{
    QAbstractButton *cancel = nullptr;
    if (shownScreen() == m_list)
        cancel = m_list->cancelButton();
    else if (shownScreen() == m_cliWizard)
        cancel = m_cliWizard->cancelButton();
    else if (shownScreen() == m_apiWizard)
        cancel = m_apiWizard->cancelButton();
    // A hidden or disabled cancel yields null, so Escape and the close button do nothing while the
    // screen has switched it off.
    if (!cancel || !cancel->isVisibleTo(this) || !cancel->isEnabled())
        return nullptr;
    return cancel;
}

void ConnectorSetupSheet::done(int result)
{
    // Every close path passes through here, quitting included, so network work is aborted before
    // the dialog finishes.
    m_model->abandonNetworkWork();
    GuardedDialog::done(result);
}

void ConnectorSetupSheet::reject()
{
    // While quitting, the base class closes the dialog normally instead of routing the close
    // through the screen's cancel.
    if (isQuitting()) {
        GuardedDialog::reject();
        return;
    }
    // Never closes by itself: the shown screen's cancel decides.
    if (QAbstractButton *cancel = shownCancelButton())
        cancel->click();
}

void ConnectorSetupSheet::closeEvent(QCloseEvent *event)
{
    if (isQuitting()) {
        GuardedDialog::closeEvent(event);
        return;
    }
    // The close is refused here; the dialog goes only when a cancel button leads to `completed`
    // and the opener finishes it.
    event->ignore();
    reject();
}

bool ConnectorSetupSheet::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        noteActivation();
    return GuardedDialog::event(event);
}

void ConnectorSetupSheet::showEvent(QShowEvent *event)
{
    GuardedDialog::showEvent(event);
    // showEvent runs on every show; the flag keeps the opening operation to the first one.
    if (m_started)
        return;
    m_started = true;
    runInitialOperation();
}

void ConnectorSetupSheet::runInitialOperation()
{
    switch (m_initialMode.kind) {
    case InitialMode::Kind::list:
        m_model->startDetection();
        return;
    case InitialMode::Kind::addCLI:
        m_model->openCLIWizard();
        return;
    case InitialMode::Kind::addAPI:
        m_model->startAddingAPIConnector();
        return;
    case InitialMode::Kind::editAPI:
        // editAPI needs `connector` to hold a value, which InitialMode::editAPI() supplies.
        m_model->startEditingAPIConnector(*m_initialMode.connector);
        return;
    }
}

void ConnectorSetupSheet::noteActivation()
{
    // The timer starts invalid, so the first notice always refreshes. Example: app active at 0 ms
    // refreshes; the window's notice at 300 ms is skipped; a later return at 1500 ms refreshes
    // again.
    if (m_lastActivation.isValid() && m_lastActivation.elapsed() < kActivationMergeMs)
        return;
    m_lastActivation.start();
    m_model->refreshAuthStatuses();
}

void ConnectorSetupSheet::syncScreen()
{
    switch (m_model->sheetMode()) {
    case ConnectorSetupViewModel::SheetMode::list:
        m_screens->setCurrentWidget(m_list ? static_cast<QWidget *>(m_list) : m_empty);
        break;
    case ConnectorSetupViewModel::SheetMode::cliWizard:
        m_screens->setCurrentWidget(m_cliWizard);
        break;
    case ConnectorSetupViewModel::SheetMode::apiWizard:
        m_screens->setCurrentWidget(m_apiWizard);
        break;
    }
    syncDefaultButton();
}

void ConnectorSetupSheet::syncDefaultButton()
{
    QPushButton *button = nullptr;
    // Picks the shown screen's primary button; the CLI wizard's depends on its step: Next on path
    // input, Add after that.
    if (shownScreen() == m_list)
        button = m_list->saveButton();
    else if (shownScreen() == m_cliWizard)
        button = m_model->cliWizardStep() == ConnectorSetupViewModel::CLIWizardStep::pathInput
            ? m_cliWizard->nextButton()
            : m_cliWizard->addButton();
    else if (shownScreen() == m_apiWizard)
        button = m_apiWizard->saveButton();
    if (button) {
        button->setDefault(true);
        return;
    }
    // No screen button applies, for example on the blank placeholder, so every button loses the
    // default and Return presses nothing.
    for (QPushButton *other : findChildren<QPushButton *>())
        other->setDefault(false);
}

void ConnectorSetupSheet::showDeleteBlocked()
{
    // Runs on every change of the model's delete-blocked flag; the box pointer member is handed to
    // the helper along with the model.
    ConnectorAlerts::showDeleteBlocked(*m_model, this, m_deleteBlocked);
}

void ConnectorSetupSheet::showTerminalCommand(const QString &tool, const QString &command)
{
    // Reached when the model could not open a terminal for sign-in; the tool and the command to
    // run are passed on to the alert.
    ConnectorAlerts::showTerminalCommand(tool, command, this, m_terminalBox);
}
