/*
 * Builds the connector management sheet and keeps it in step with the model. syncRows runs on
 * model row, auth and detection changes. It sorts rows into CLI and local-server lists, drops
 * cards whose id is gone, and places reused or new cards in order. syncAPIRows does the same for
 * saved API connectors keyed by command, then refreshes the footer's validation text and save
 * state. Card and row signals go straight to model slots; cancel and save are re-emitted by the
 * screen.
 */
#include "ui/connectors/ConnectorListScreen.h"

#include "common/Detach.h"
#include "common/Logging.h"
#include "ui/common/LinkButton.h"
#include "ui/common/SymbolView.h"
#include "ui/common/ToneLabel.h"
#include "ui/connectors/ConnectorRowCard.h"
#include "ui/connectors/ConnectorSheetFrame.h"
#include "ui/connectors/SavedAPIConnectorRow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

// This logging category receives the errors of the detached API-connector deletions.
COLLOQUIN_LOG(lcConnectorSheet, "ConnectorSheet")

namespace {

// The heading is a symbol and a label, with a trailing stretch that holds both to the left.
QWidget *sectionTitle(const QString &text, const QString &symbol, QWidget *parent)
{
    auto *title = new QWidget(parent);
    auto *row = new QHBoxLayout(title);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(5);
    row->addWidget(new SymbolView(symbol, 13, ColorToken::SecondaryText, title));
    row->addWidget(new ToneLabel(text, 12, QFont::DemiBold, ColorToken::SecondaryText, title));
    row->addStretch(1);
    return title;
}

// It wraps a margin-free column (spacing 12) in a holder widget that is added to `into`. The
// caller fills the returned layout, and its parentWidget() is the holder.
QVBoxLayout *box(QWidget *parent, QVBoxLayout *into)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    into->addWidget(holder);
    return layout;
}

} // namespace

ConnectorListScreen::ConnectorListScreen(ConnectorSetupViewModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("connectorListScreen"));
    auto *header = new QWidget(this);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 16, 16, 16);
    headerColumn->setSpacing(6);
    headerColumn->addWidget(new SymbolView(QStringLiteral("network"), 28, ColorToken::SecondaryText, header),
        0, Qt::AlignHCenter);
    headerColumn->addWidget(
        new ToneLabel(tr("コネクタの管理"), 14, QFont::DemiBold, ColorToken::Text, header), 0,
        Qt::AlignHCenter);
    headerColumn->addWidget(
        new ToneLabel(tr("AI接続を管理します"), 11, QFont::Normal, ColorToken::SecondaryText, header), 0,
        Qt::AlignHCenter);
    // The frame supplies the scrolling body layout, the footer row and the cancel button.
    const ConnectorSheetFrame frame = ConnectorSheetFrame::build(this, header, QMargins(20, 16, 20, 16), 12);
    QVBoxLayout *list = frame.body;
    // Section widgets are parented to the widget that owns the body layout.
    QWidget *content = list->parentWidget();
    list->addWidget(sectionTitle(tr("CLIコネクタ"), QStringLiteral("terminal"), content));
    m_toolBox = box(content, list);
    m_noTools = new ToneLabel(tr("CLIコネクタなし"), 11, QFont::Normal, ColorToken::TertiaryText, content);
    m_noTools->setObjectName(QStringLiteral("noToolsLabel"));
    list->addWidget(m_noTools);
    list->addWidget(sectionTitle(tr("APIコネクタ"), QStringLiteral("cloud"), content));
    // Local servers and saved API connectors get separate boxes under the same API heading,
    // servers first.
    m_serverBox = box(content, list);
    m_apiBox = box(content, list);
    m_addAPI = new LinkButton(
        tr("APIコネクタを追加"), QStringLiteral("plus.circle"), ColorToken::SecondaryText, 11, content);
    m_addAPI->setObjectName(QStringLiteral("addAPIButton"));
    connect(m_addAPI, &QToolButton::clicked, &m_model, &ConnectorSetupViewModel::startAddingAPIConnector);
    list->addWidget(m_addAPI, 0, Qt::AlignLeft);
    m_detectionActions = new QWidget(content);
    auto *actions = new QHBoxLayout(m_detectionActions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(16);
    m_refresh = new LinkButton(tr("認証状態を更新"), QStringLiteral("arrow.clockwise"),
        ColorToken::SecondaryText, 11, m_detectionActions);
    m_refresh->setObjectName(QStringLiteral("refreshAuthButton"));
    connect(m_refresh, &QToolButton::clicked, &m_model, &ConnectorSetupViewModel::refreshAuthStatuses);
    actions->addWidget(m_refresh);
    m_redetect = new LinkButton(
        tr("再検出"), QStringLiteral("magnifyingglass"), ColorToken::SecondaryText, 11, m_detectionActions);
    m_redetect->setObjectName(QStringLiteral("redetectButton"));
    connect(m_redetect, &QToolButton::clicked, &m_model, &ConnectorSetupViewModel::startDetection);
    actions->addWidget(m_redetect);
    actions->addStretch(1);
    list->addSpacing(4);
    list->addWidget(m_detectionActions);
    list->addStretch(1);

    QHBoxLayout *footer = frame.footer;
    m_cancel = frame.cancel;
    connect(m_cancel, &QPushButton::clicked, this, &ConnectorListScreen::cancelRequested);
    m_validation = new ToneLabel(QString(), 11, QFont::Normal, ColorToken::Orange, this);
    m_validation->setObjectName(QStringLiteral("validationMessage"));
    footer->addWidget(m_validation);
    m_save = new QPushButton(tr("保存"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    // canSave is checked again at click time, not left only to the enabled state that syncFooter
    // sets.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (m_model.canSave())
            Q_EMIT saveRequested();
    });
    footer->addWidget(m_save);

    // Row, auth-status and detection changes all rebuild through syncRows, which ends in
    // syncAPIRows; a change to saved API connectors alone touches only the API rows.
    connect(&m_model, &ConnectorSetupViewModel::rowsChanged, this, &ConnectorListScreen::syncRows);
    connect(&m_model, &ConnectorSetupViewModel::connectorAuthStatusesChanged, this,
        &ConnectorListScreen::syncRows);
    connect(&m_model, &ConnectorSetupViewModel::isDetectingChanged, this, &ConnectorListScreen::syncRows);
    connect(&m_model, &ConnectorSetupViewModel::savedAPIConnectorsChanged, this,
        &ConnectorListScreen::syncAPIRows);
    // The first sync fills the boxes before any model signal arrives.
    syncRows();
}

QStringList ConnectorListScreen::apiRowCommands() const
{
    // The commands of the API rows, in the order of the last syncAPIRows.
    return m_apiOrder;
}

void ConnectorListScreen::placeCards(
    QVBoxLayout *box, const QList<ConnectorSetupViewModel::ConnectorRow> &rows)
{
    for (int i = 0; i < rows.size(); ++i) {
        const ConnectorSetupViewModel::ConnectorRow &row = rows.at(i);
        // Cards are keyed by row id and reused across syncs, so each is created and connected only
        // once.
        ConnectorRowCard *card = m_cards.value(row.id);
        if (!card) {
            // A new card's parent is the box's holder widget.
            card = new ConnectorRowCard(row, box->parentWidget());
            connect(card, &ConnectorRowCard::toggleRequested, &m_model,
                &ConnectorSetupViewModel::toggleConnector);
            connect(card, &ConnectorRowCard::signInRequested, &m_model,
                &ConnectorSetupViewModel::openAuthTerminal);
            m_cards.insert(row.id, card);
        }
        card->setRow(row, m_model.authStatus(row.id));
        // A card moves only when it is out of place. A card at index 2 that belongs at 0 is
        // removed and reinserted at 0.
        if (box->indexOf(card) != i) {
            box->removeWidget(card);
            box->insertWidget(i, card);
        }
        // A widget added to a parent that is already visible stays hidden until shown, so new
        // cards need this call.
        card->show();
    }
}

void ConnectorListScreen::syncRows()
{
    using Kind = ConnectorSetupViewModel::ConnectorRowKind::Case;
    QList<ConnectorSetupViewModel::ConnectorRow> tools;
    QList<ConnectorSetupViewModel::ConnectorRow> servers;
    QSet<QString> shown;
    // Only CLI and local-server rows make cards; shown collects their ids for the pruning below.
    for (const ConnectorSetupViewModel::ConnectorRow &row : m_model.rows()) {
        if (row.kind.kind == Kind::cli)
            tools.append(row);
        else if (row.kind.kind == Kind::localAPI)
            servers.append(row);
        else
            continue; // no on-device model on this platform; remote API rows are never shown
        shown.insert(row.id);
    }
    // Cards whose id is no longer shown are removed. deleteLater is used because the sync may run
    // from a signal that the card itself emitted.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (shown.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->deleteLater();
        it = m_cards.erase(it);
    }
    placeCards(m_toolBox, tools);
    placeCards(m_serverBox, servers);
    // The empty-list label appears only once detection is over and no CLI row exists.
    m_noTools->setVisible(tools.isEmpty() && !m_model.isDetecting());
    // Refresh and re-detect are hidden while detection runs.
    m_detectionActions->setVisible(!m_model.isDetecting());
    // API rows are synced here too, which also refreshes the footer.
    syncAPIRows();
}

void ConnectorListScreen::syncAPIRows()
{
    // A local server stored by detection shows as its row, not again as an API card.
    const QList<Connector> connectors = m_model.remoteAPIConnectors();
    QStringList order;
    for (const Connector &connector : connectors)
        order.append(connector.command);
    for (auto it = m_apiRows.begin(); it != m_apiRows.end();) {
        const auto wanted = std::find_if(connectors.cbegin(), connectors.cend(),
            [&](const Connector &c) { return c.command == it.key(); });
        // A row is kept only if its command is still present and its connector is unchanged; a
        // changed connector's row is deleted and rebuilt below.
        if (wanted != connectors.cend() && *wanted == it.value()->connector()) {
            ++it;
            continue;
        }
        it.value()->deleteLater();
        it = m_apiRows.erase(it);
    }
    for (int i = 0; i < connectors.size(); ++i) {
        SavedAPIConnectorRow *row = m_apiRows.value(connectors.at(i).command);
        if (!row) {
            row = new SavedAPIConnectorRow(connectors.at(i), m_apiBox->parentWidget());
            connect(row, &SavedAPIConnectorRow::editRequested, &m_model,
                &ConnectorSetupViewModel::startEditingAPIConnector);
            // Deletion runs detached; failures are logged under the sheet's category.
            connect(row, &SavedAPIConnectorRow::deleteRequested, this, [this](const QString &command) {
                detach(m_model.deleteAPIConnector(command), lcConnectorSheet(),
                    QStringLiteral("Deleting an API connector"));
            });
            m_apiRows.insert(connectors.at(i).command, row);
        }
        // Rows are reordered by the same rule as cards: moved only when their index differs.
        if (m_apiBox->indexOf(row) != i) {
            m_apiBox->removeWidget(row);
            m_apiBox->insertWidget(i, row);
        }
    }
    // The order is stored only after the widgets are in place.
    m_apiOrder = order;
    syncFooter();
}

void ConnectorListScreen::syncFooter()
{
    // With a message, the label shows it; without one, the label is emptied and hidden.
    const std::optional<QString> message = m_model.validationMessage();
    m_validation->setText(message.value_or(QString()));
    m_validation->setVisible(message.has_value());
    // The save button's enabled state mirrors canSave on every sync.
    m_save->setEnabled(m_model.canSave());
}
