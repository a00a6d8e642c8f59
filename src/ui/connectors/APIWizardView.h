#pragma once

#include "ui/connectors/ConnectorSetupViewModel.h"

#include <QWidget>

class APICredentialsForm;
class ConnectorWizardHeader;
class QPushButton;
class QStackedWidget;

// The wizard that adds or edits an API connector: the provider page (four cards) and the
// credentials page, with the footer's cancel, connection test and save. Every value lives in
// the view model.
class APIWizardView : public QWidget
{
    Q_OBJECT

public:
    explicit APIWizardView(ConnectorSetupViewModel &model, QWidget *parent = nullptr);

    // The name a provider goes by in this wizard ("ChatGPT API", "OpenAI互換API", …).
    static QString providerName(APIConnectorType type);

    ConnectorWizardHeader *header() const { return m_header; }
    APICredentialsForm *form() const { return m_form; }
    QPushButton *providerCard(APIConnectorType type) const;
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *testButton() const { return m_test; }
    QPushButton *saveButton() const { return m_save; }

private:
    QWidget *buildProviderPage(QWidget *parent);
    void sync();

    ConnectorSetupViewModel &m_model;
    ConnectorWizardHeader *m_header = nullptr;
    QStackedWidget *m_pages = nullptr;
    QList<QPushButton *> m_cards;
    APICredentialsForm *m_form = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_test = nullptr;
    QPushButton *m_save = nullptr;
};
