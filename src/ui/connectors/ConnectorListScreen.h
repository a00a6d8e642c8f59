#pragma once

#include "ui/connectors/ConnectorSetupViewModel.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class ConnectorRowCard;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SavedAPIConnectorRow;
class ToneLabel;

// The connector sheet's list: the detected tools, the local servers and the saved API
// connectors, each with its state and controls, the buttons that add an API connector, refresh
// the sign-in states and detect everything again (a server started after the sheet opened is
// found without a restart), and the footer that saves the choice or cancels (at the first
// launch too: the window's empty states lead back here). Rows are updated in place as the view
// model changes.
class ConnectorListScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ConnectorListScreen(ConnectorSetupViewModel &model, QWidget *parent = nullptr);

    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *saveButton() const { return m_save; }
    QToolButton *addAPIButton() const { return m_addAPI; }
    QToolButton *refreshButton() const { return m_refresh; }
    QToolButton *redetectButton() const { return m_redetect; }
    ToneLabel *validationLabel() const { return m_validation; }
    ToneLabel *noToolsLabel() const { return m_noTools; }
    ConnectorRowCard *rowCard(const QString &id) const { return m_cards.value(id); }
    SavedAPIConnectorRow *apiRow(const QString &command) const { return m_apiRows.value(command); }
    // The API cards in the order shown.
    QStringList apiRowCommands() const;

Q_SIGNALS:
    void saveRequested();
    void cancelRequested();

private:
    void syncRows();
    void syncAPIRows();
    void syncFooter();
    void placeCards(QVBoxLayout *box, const QList<ConnectorSetupViewModel::ConnectorRow> &rows);

    ConnectorSetupViewModel &m_model;
    QVBoxLayout *m_toolBox = nullptr;
    QVBoxLayout *m_serverBox = nullptr;
    QVBoxLayout *m_apiBox = nullptr;
    QHash<QString, ConnectorRowCard *> m_cards;
    QHash<QString, SavedAPIConnectorRow *> m_apiRows;
    QStringList m_apiOrder;
    ToneLabel *m_noTools = nullptr;
    QToolButton *m_addAPI = nullptr;
    QToolButton *m_refresh = nullptr;
    QToolButton *m_redetect = nullptr;
    QWidget *m_detectionActions = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
    ToneLabel *m_validation = nullptr;
};
