#pragma once

#include "ui/connectors/ConnectorSetupViewModel.h"

#include <QWidget>

class ConnectorSetupIcon;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class RoundedPanel;
class SegmentedPicker;
class SymbolView;
class ToneLabel;

// The API wizard's credentials page: the provider header, the sign-in method of the OpenAI kind,
// the key, base URL and display name fields, the ChatGPT account sign-in, the logout of a stored
// OpenAI credential, and the connection test's progress and result. Shows and edits the view
// model's fields in place; a shown text field is never rebuilt.
class APICredentialsForm : public QWidget
{
    Q_OBJECT

public:
    explicit APICredentialsForm(ConnectorSetupViewModel &model, QWidget *parent = nullptr);

    QWidget *methodGroup() const { return m_methodGroup; }
    SegmentedPicker *methodPicker() const { return m_method; }
    ToneLabel *lockNote() const { return m_lockNote; }
    QWidget *keyGroup() const { return m_keyGroup; }
    QLineEdit *keyField() const { return m_key; }
    ToneLabel *keyHint() const { return m_keyHint; }
    // Under the key of a new OpenAI-compatible connector: it may stay empty.
    ToneLabel *keyOptionalHint() const { return m_keyOptionalHint; }
    QWidget *urlGroup() const { return m_urlGroup; }
    QLineEdit *urlField() const { return m_url; }
    QWidget *urlErrorLine() const { return m_urlError; }
    QWidget *nameGroup() const { return m_nameGroup; }
    QLineEdit *nameField() const { return m_name; }
    ToneLabel *nameHint() const { return m_nameHint; }
    QWidget *nameErrorLine() const { return m_nameError; }
    QPushButton *logoutButton() const { return m_logout; }
    QWidget *accountBlock() const { return m_account; }
    QPushButton *signInButton() const { return m_signIn; }
    RoundedPanel *signedInBox() const { return m_signedIn; }
    QWidget *signingInLine() const { return m_signingIn; }
    RoundedPanel *accountErrorBox() const { return m_accountError; }
    QWidget *testingLine() const { return m_testing; }
    RoundedPanel *resultLine() const { return m_result; }
    ToneLabel *resultText() const { return m_resultText; }
    ToneLabel *headerName() const { return m_headerName; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildAccountBlock();
    void sync();
    void syncHeader();

    ConnectorSetupViewModel &m_model;
    RoundedPanel *m_header = nullptr;
    QHBoxLayout *m_headerRow = nullptr;
    ConnectorSetupIcon *m_headerIcon = nullptr;
    ToneLabel *m_headerName = nullptr;
    QWidget *m_methodGroup = nullptr;
    SegmentedPicker *m_method = nullptr;
    ToneLabel *m_lockNote = nullptr;
    QWidget *m_keyGroup = nullptr;
    QLineEdit *m_key = nullptr;
    ToneLabel *m_keyHint = nullptr;
    ToneLabel *m_keyOptionalHint = nullptr;
    QWidget *m_urlGroup = nullptr;
    QLineEdit *m_url = nullptr;
    QWidget *m_urlError = nullptr;
    ToneLabel *m_urlErrorText = nullptr;
    QPushButton *m_logout = nullptr;
    QWidget *m_nameGroup = nullptr;
    QLineEdit *m_name = nullptr;
    ToneLabel *m_nameHint = nullptr;
    QWidget *m_nameError = nullptr;
    ToneLabel *m_nameErrorText = nullptr;
    QWidget *m_account = nullptr;
    QPushButton *m_signIn = nullptr;
    RoundedPanel *m_signedIn = nullptr;
    QWidget *m_signingIn = nullptr;
    RoundedPanel *m_accountError = nullptr;
    ToneLabel *m_accountErrorText = nullptr;
    QWidget *m_testing = nullptr;
    RoundedPanel *m_result = nullptr;
    SymbolView *m_resultSymbol = nullptr;
    ToneLabel *m_resultText = nullptr;
};
