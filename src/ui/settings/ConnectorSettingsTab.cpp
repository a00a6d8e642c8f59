#include "ui/settings/ConnectorSettingsTab.h"

#include "common/Detach.h"
#include "common/Logging.h"
#include "ui/common/ActivityIndicator.h"
#include "ui/common/LinkButton.h"
#include "ui/common/ToneLabel.h"
#include "ui/connectors/ConnectorAlerts.h"
#include "ui/connectors/ConnectorRowCard.h"
#include "ui/connectors/SavedAPIConnectorRow.h"
#include "ui/settings/SettingsSection.h"
#include "ui/settings/SettingsStyle.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>

COLLOQUIN_LOG(lcConnectorSettingsTab, "ConnectorSettingsTab")

using Row = ConnectorSetupViewModel::ConnectorRow;
using RowKind = ConnectorSetupViewModel::ConnectorRowKind::Case;

namespace {

ToneLabel *emptyText(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new ToneLabel(
        text, SettingsStyle::kCaptionPixelSize, QFont::Normal, ColorToken::TertiaryText, parent);
    label->setObjectName(name);
    return label;
}

// Keeps a link-like button at its own width on the leading edge of its section row.
QWidget *leading(QWidget *button, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(button);
    row->addStretch(1);
    return holder;
}

} // namespace

ConnectorSettingsTab::ConnectorSettingsTab(ConnectorSetupServices services, QWidget *parent)
    : SettingsForm(parent)
    , m_services(std::move(services))
    , m_model(new ConnectorSetupViewModel(m_services, this))
{
    setObjectName(QStringLiteral("connectorsTab"));

    m_cliSection = addSection(tr("CLIコネクタ"), QString(), QStringLiteral("terminal"));
    m_cliSection->setObjectName(QStringLiteral("cliSection"));
    m_noCLI = emptyText(tr("CLI コネクタなし"), QStringLiteral("noCLIText"), m_cliSection);

    m_apiSection = addSection(tr("APIコネクタ"), QString(), QStringLiteral("cloud"));
    m_apiSection->setObjectName(QStringLiteral("apiSection"));
    m_noAPI = emptyText(tr("API コネクタなし"), QStringLiteral("noAPIText"), m_apiSection);
    m_addAPI = new LinkButton(tr("APIコネクタを追加"), QStringLiteral("plus.circle"), ColorToken::Accent,
        SettingsStyle::kCaptionPixelSize);
    m_addAPI->setObjectName(QStringLiteral("addAPIButton"));
    connect(m_addAPI, &LinkButton::clicked, this,
        [this] { openSheet(ConnectorSetupSheet::InitialMode::addAPI()); });
    m_addAPIRow = leading(m_addAPI, m_apiSection);

    // This system has no on-device model: the section is there for a row of that kind and
    // stays hidden without one.
    m_onDeviceSection = addSection(tr("オンデバイス"), QString(), QStringLiteral("cpu"));
    m_onDeviceSection->setObjectName(QStringLiteral("onDeviceSection"));

    m_detectionSection = addSection();
    m_detectionSection->setObjectName(QStringLiteral("detectionSection"));
    m_detecting = new QWidget(m_detectionSection);
    m_detecting->setObjectName(QStringLiteral("detectingIndicator"));
    auto *indicator = new QHBoxLayout(m_detecting);
    indicator->setContentsMargins(0, 0, 0, 0);
    indicator->setSpacing(8);
    indicator->addWidget(new ActivityIndicator(11, m_detecting, true), 0, Qt::AlignVCenter);
    indicator->addWidget(new ToneLabel(tr("検出中..."), SettingsStyle::kCaptionPixelSize, QFont::Normal,
                             ColorToken::SecondaryText, m_detecting),
        0, Qt::AlignVCenter);
    indicator->addStretch(1);
    m_redetect = new LinkButton(tr("再検出"), QStringLiteral("arrow.clockwise"), ColorToken::SecondaryText,
        SettingsStyle::kCaptionPixelSize);
    m_redetect->setObjectName(QStringLiteral("redetectButton"));
    connect(m_redetect, &LinkButton::clicked, m_model, &ConnectorSetupViewModel::startDetection);
    m_redetectRow = leading(m_redetect, m_detectionSection);

    connect(m_model, &ConnectorSetupViewModel::rowsChanged, this, &ConnectorSettingsTab::syncRows);
    connect(m_model, &ConnectorSetupViewModel::connectorAuthStatusesChanged, this,
        &ConnectorSettingsTab::syncRows);
    connect(m_model, &ConnectorSetupViewModel::isDetectingChanged, this, &ConnectorSettingsTab::syncRows);
    connect(m_model, &ConnectorSetupViewModel::savedAPIConnectorsChanged, this,
        &ConnectorSettingsTab::syncAPIRows);
    // The switches show the stored connectors, so that a flip changes its own row alone.
    connect(m_model, &ConnectorSetupViewModel::detectionFinished, m_model,
        &ConnectorSetupViewModel::adoptStoredState);
    connect(m_model, &ConnectorSetupViewModel::deleteBlockedAlertChanged, this,
        &ConnectorSettingsTab::showDeleteBlocked);
    connect(m_model, &ConnectorSetupViewModel::terminalUnavailable, this,
        &ConnectorSettingsTab::showTerminalCommand);
    // A sign-in finished in a terminal shows when the user comes back; the switches still
    // show what is stored (a tool newly signed in is stored by switching it on).
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            return;
        m_model->refreshAuthStatuses();
        m_model->adoptStoredState();
    });
    syncRows();
}

ConnectorSettingsTab::~ConnectorSettingsTab() = default;

void ConnectorSettingsTab::showEvent(QShowEvent *event)
{
    SettingsForm::showEvent(event);
    if (m_hasDetected) {
        // Shown again (the window reopened, the tab chosen again): a sheet or an agent may have
        // changed the connectors meanwhile.
        if (!m_model->isDetecting())
            m_model->adoptStoredState();
        m_model->loadSavedAPIConnectors();
        return;
    }
    m_hasDetected = true;
    m_model->startDetection();
}

ConnectorRowCard *ConnectorSettingsTab::rowWidget(const Row &row)
{
    ConnectorRowCard *card = m_rows.value(row.id);
    if (!card) {
        card = new ConnectorRowCard(row, nullptr, ConnectorStatusArea::Wording::settingsTab);
        connect(card, &ConnectorRowCard::toggleRequested, this, &ConnectorSettingsTab::flip);
        // Starting the sign-in only writes a small script and starts a terminal: nothing to wait
        // for, and the view model marks the row in progress or failed itself.
        connect(
            card, &ConnectorRowCard::signInRequested, m_model, &ConnectorSetupViewModel::openAuthTerminal);
        m_rows.insert(row.id, card);
    }
    card->setRow(row, m_model->authStatus(row.id));
    return card;
}

void ConnectorSettingsTab::syncRows()
{
    QList<QWidget *> tools;
    QList<QWidget *> servers;
    QList<QWidget *> onDevice;
    QSet<QString> shown;
    for (const Row &row : m_model->rows()) {
        QList<QWidget *> *into = nullptr;
        switch (row.kind.kind) {
        case RowKind::cli:
            into = &tools;
            break;
        case RowKind::localAPI:
            into = &servers;
            break;
        case RowKind::builtin:
            into = &onDevice;
            break;
        case RowKind::remoteAPI:
            continue; // saved API connectors show as their own rows
        }
        into->append(rowWidget(row));
        shown.insert(row.id);
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (shown.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->hide();
        it.value()->deleteLater();
        it = m_rows.erase(it);
    }

    const bool detecting = m_model->isDetecting();
    // While detecting, a section without rows stays empty rather than saying there are none.
    if (tools.isEmpty() && !detecting)
        tools.append(m_noCLI);
    m_cliSection->setRows(tools);
    m_cliSection->setVisible(!tools.isEmpty());
    m_onDeviceSection->setRows(onDevice);
    m_onDeviceSection->setVisible(!onDevice.isEmpty());
    header(m_onDeviceSection)->setVisible(!onDevice.isEmpty());
    m_detectionSection->setRows({detecting ? m_detecting : m_redetectRow});
    m_serverRows = servers;
    syncAPIRows();
}

void ConnectorSettingsTab::syncAPIRows()
{
    const QList<Connector> connectors = m_model->remoteAPIConnectors();
    QList<QWidget *> rows = m_serverRows;
    QSet<QString> shown;
    for (const Connector &connector : connectors) {
        SavedAPIConnectorRow *row = m_apiRows.value(connector.command);
        if (row && !(row->connector() == connector)) {
            // Edited in the sheet: built again from the stored record.
            row->hide();
            row->deleteLater();
            row = nullptr;
        }
        if (!row) {
            row = new SavedAPIConnectorRow(connector, m_apiSection);
            row->setPlainRow();
            connect(row, &SavedAPIConnectorRow::editRequested, this, [this](const Connector &saved) {
                openSheet(ConnectorSetupSheet::InitialMode::editAPI(saved));
            });
            connect(
                row, &SavedAPIConnectorRow::deleteRequested, this, &ConnectorSettingsTab::deleteAPIConnector);
            m_apiRows.insert(connector.command, row);
        }
        rows.append(row);
        shown.insert(connector.command);
    }
    for (auto it = m_apiRows.begin(); it != m_apiRows.end();) {
        if (shown.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->hide();
        it.value()->deleteLater();
        it = m_apiRows.erase(it);
    }
    if (rows.isEmpty() && !m_model->isDetecting())
        rows.append(m_noAPI);
    rows.append(m_addAPIRow);
    m_apiSection->setRows(rows);
}

void ConnectorSettingsTab::flip(const QString &id)
{
    // The row is flipped in the list, then stored or removed on its own: the other stored
    // connectors stay exactly as they are. Switching off one that agents use is refused with
    // the alert, and the switch goes back on.
    m_model->toggleConnector(id);
    m_model->saveConnector(id);
}

void ConnectorSettingsTab::deleteAPIConnector(const QString &command)
{
    // No confirmation: the view model refuses while agents use the connector (the alert).
    detach(m_model->deleteAPIConnector(command), lcConnectorSettingsTab(),
        QStringLiteral("Deleting the API connector %1").arg(command));
}

void ConnectorSettingsTab::openSheet(ConnectorSetupSheet::InitialMode mode)
{
    if (m_sheet)
        return;
    // A view model of its own; window-modal on the settings window, which owns it: closing the
    // window takes the sheet with it, and its completion then never reaches this tab.
    m_sheet = ConnectorSetupSheet::present(
        m_services, window(),
        [self = QPointer<ConnectorSettingsTab>(this)](bool saved) {
            if (self)
                self->sheetClosed(saved);
        },
        std::move(mode));
}

void ConnectorSettingsTab::sheetClosed(bool saved)
{
    // A new or changed API connector is listed without detecting again.
    if (saved)
        m_model->loadSavedAPIConnectors();
}

void ConnectorSettingsTab::showDeleteBlocked()
{
    ConnectorAlerts::showDeleteBlocked(*m_model, this, m_deleteBlocked);
}

void ConnectorSettingsTab::showTerminalCommand(const QString &tool, const QString &command)
{
    ConnectorAlerts::showTerminalCommand(tool, command, this, m_terminalBox);
}
