#pragma once

#include "model/Connector.h"
#include "model/ConnectorDetectionResult.h"
#include "model/ConnectorIconResource.h"
#include "ui/agents/wizard/AgentWizardTile.h"

#include <QList>
#include <QWidget>

class AgentCreationWizardViewModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// One found connector of the connector step: its icon, name and status line, and at the end
// the "認証" button while it needs the application's own sign-in, or a check while it is the
// chosen one. A usable card takes a tap anywhere; one that needs sign-in only its button. A
// sign-in error is shown in full on one line, cut at the card's edge, selectable and as tooltip.
class AgentWizardConnectorCard : public AgentWizardTile
{
    Q_OBJECT

public:
    enum class State { usable, selected, needsSignIn };

    AgentWizardConnectorCard(ConnectorDetectionResult row, QWidget *parent = nullptr);

    const ConnectorDetectionResult &row() const { return m_row; }
    State state() const { return m_state; }
    // Redraws the card from the wizard as it is now.
    void refresh(const AgentCreationWizardViewModel &wizard);

    QLabel *iconLabel() const { return m_icon; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *statusSymbol() const { return m_statusSymbol; }
    // The status text; for a sign-in error the error line holds it instead.
    QLabel *statusText() const { return m_statusText; }
    QLineEdit *errorLine() const { return m_error; }
    QPushButton *signInButton() const { return m_signIn; }
    QLabel *checkmark() const { return m_check; }
    // The symbol or image the icon shows.
    const ConnectorIconResource &icon() const { return m_iconResource; }

    // The card icon of a row's command: the fixed assets of the known commands, else by the API
    // type of the first connector on offer with that command.
    static ConnectorIconResource iconFor(const QString &id, const QList<Connector> &detected);

Q_SIGNALS:
    void signInRequested(const QString &command);

private:
    ConnectorDetectionResult m_row;
    State m_state = State::usable;
    ConnectorIconResource m_iconResource;
    QLabel *m_icon = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_statusSymbol = nullptr;
    QLabel *m_statusText = nullptr;
    QLineEdit *m_error = nullptr;
    QPushButton *m_signIn = nullptr;
    QLabel *m_check = nullptr;
};

// The connector step: the title with the name, then the progress line while no row exists yet,
// else one card per found row and, while a card needs sign-in, the button that rereads the
// sign-in states. The card list is rebuilt when the rows or the offer change and redrawn in
// place when the chosen connector or a sign-in state changes.
class AgentWizardConnectorStep : public QWidget
{
    Q_OBJECT

public:
    explicit AgentWizardConnectorStep(AgentCreationWizardViewModel &wizard, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QWidget *progress() const { return m_progress; }
    const QList<AgentWizardConnectorCard *> &cards() const { return m_cards; }
    AgentWizardConnectorCard *card(const QString &id) const;
    QToolButton *refreshButton() const { return m_refresh; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void refresh();
    void restyle();

    AgentCreationWizardViewModel &m_wizard;
    QLabel *m_title = nullptr;
    QWidget *m_progress = nullptr;
    QLabel *m_progressText = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_cardColumn = nullptr;
    QList<AgentWizardConnectorCard *> m_cards;
    QToolButton *m_refresh = nullptr;
};
