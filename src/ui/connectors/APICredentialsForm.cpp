/*
 * Edits an API connector's credentials as a mirror of ConnectorSetupViewModel. The constructor
 * builds every group once: provider header, auth method picker, ChatGPT account block, key, base
 * URL, logout, display name, testing line and result box. It wires user edits back to model
 * setters. Each listed model change signal, and each colour scheme change, calls sync, which sets
 * the visibility and contents of every group from model state alone and can run any number of
 * times. A change of connector type also calls syncHeader to swap the provider icon.
 */
#include "ui/connectors/APICredentialsForm.h"

#include "common/Detach.h"
#include "common/Logging.h"
#include "ui/common/ActivityIndicator.h"
#include "ui/common/Icons.h"
#include "ui/common/RoundedPanel.h"
#include "ui/common/SegmentedPicker.h"
#include "ui/common/SymbolView.h"
#include "ui/common/ThemeColors.h"
#include "ui/common/ToneLabel.h"
#include "ui/common/ViewParts.h"
#include "ui/connectors/APIWizardView.h"
#include "ui/connectors/ConnectorSetupIcon.h"
#include "ui/connectors/ConnectorSetupSheet.h"
#include "ui/connectors/SavedAPIConnectorRow.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

COLLOQUIN_DECLARE_LOG(lcConnectorSheet)

namespace {

// Installs a zero-margin vertical layout on the widget and returns it for adding rows.
QVBoxLayout *group(QWidget *widget, int spacing)
{
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A symbol and a text in one row.
QWidget *line(const QString &symbol, int side, ColorToken tone, ToneLabel *text, int spacing, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(new SymbolView(symbol, side, tone, row), 0, Qt::AlignTop);
    // The text label arrives without a parent and is adopted here. Word wrap lets long messages
    // wrap beside the top-aligned symbol.
    text->setParent(row);
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    return row;
}

// A status box: a row on the status colour at 8 %.
RoundedPanel *statusBox(ColorToken tone, QWidget *parent)
{
    auto *box = new RoundedPanel(tone, 0.08, 8, parent);
    // Content is added later through layout(); callers cast it to QHBoxLayout to pass a stretch
    // factor.
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    return box;
}

// Palette roles of a button; set again on every sync so that a theme switch is followed.
void paint(QPushButton *button, ColorToken background, ColorToken text)
{
    // Starts from the application palette, so no earlier per-button colour survives. The Control
    // background leaves the palette's own Button colour.
    QPalette palette = QApplication::palette();
    if (background != ColorToken::Control)
        palette.setColor(QPalette::Button, ThemeColors::current(background));
    palette.setColor(QPalette::ButtonText, ThemeColors::current(text));
    button->setPalette(palette);
}

void setText(QLineEdit *field, const QString &text)
{
    // Only a real change: rewriting the same text would move the cursor.
    if (field->text() != text)
        field->setText(text);
}

} // namespace

APICredentialsForm::APICredentialsForm(ConnectorSetupViewModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("apiCredentialsForm"));
    QVBoxLayout *column = group(this, 14);

    m_header = new RoundedPanel(ColorToken::Text, 0.05, 8, this);
    m_header->setObjectName(QStringLiteral("providerHeader"));
    m_headerRow = new QHBoxLayout(m_header);
    m_headerRow->setContentsMargins(10, 10, 10, 10);
    m_headerRow->setSpacing(8);
    m_headerName = new ToneLabel(QString(), 13, QFont::Medium, ColorToken::Text, m_header);
    m_headerRow->addWidget(m_headerName, 1);
    column->addWidget(m_header);

    m_methodGroup = new QWidget(this);
    QVBoxLayout *method = group(m_methodGroup, 6);
    method->addWidget(new ToneLabel(tr("認証方法"), 13, QFont::Medium, ColorToken::Text, m_methodGroup));
    m_method = new SegmentedPicker({{tr("APIキー"), rawValue(AuthMethod::apiKey)},
                                       {tr("ChatGPTサブスク"), rawValue(AuthMethod::chatgptOAuth)}},
        m_methodGroup);
    m_method->setObjectName(QStringLiteral("methodPicker"));
    // Tags that don't convert to an AuthMethod are ignored.
    connect(m_method, &SegmentedPicker::picked, this, [this](const QString &tag) {
        if (const auto picked = fromRawValue<AuthMethod>(tag))
            m_model.chooseAuthMethod(*picked);
    });
    method->addWidget(m_method);
    m_lockNote = new ToneLabel(tr("認証済みのため変更できません。ログアウトすると変更可能になります。"), 10,
        QFont::Normal, ColorToken::SecondaryText, m_methodGroup);
    m_lockNote->setObjectName(QStringLiteral("lockNote"));
    m_lockNote->setWordWrap(true);
    method->addWidget(m_lockNote);
    column->addWidget(m_methodGroup);

    m_account = buildAccountBlock();
    column->addWidget(m_account);

    m_keyGroup = new QWidget(this);
    QVBoxLayout *key = group(m_keyGroup, 6);
    key->addWidget(new ToneLabel(QStringLiteral("API Key"), 13, QFont::Medium, ColorToken::Text, m_keyGroup));
    m_key = new QLineEdit(m_keyGroup);
    m_key->setObjectName(QStringLiteral("keyField"));
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setPlaceholderText(QStringLiteral("sk-..."));
    // textEdited fires only on user typing, not on setText, so sync writing the model's value back
    // does not loop into the model.
    connect(m_key, &QLineEdit::textEdited, &m_model, &ConnectorSetupViewModel::setAPIKey);
    key->addWidget(m_key);
    m_keyHint = new ToneLabel(tr("新しいキーを入力した場合のみ更新されます"), 10, QFont::Normal,
        ColorToken::SecondaryText, m_keyGroup);
    key->addWidget(m_keyHint);
    m_keyOptionalHint
        = new ToneLabel(tr("キーが不要なサーバー（Ollama、LM Studioなど）は空欄のままにできます"), 10,
            QFont::Normal, ColorToken::SecondaryText, m_keyGroup);
    m_keyOptionalHint->setObjectName(QStringLiteral("keyOptionalHint"));
    m_keyOptionalHint->setWordWrap(true);
    key->addWidget(m_keyOptionalHint);
    column->addWidget(m_keyGroup);

    m_urlGroup = new QWidget(this);
    QVBoxLayout *url = group(m_urlGroup, 6);
    url->addWidget(
        new ToneLabel(QStringLiteral("Base URL"), 13, QFont::Medium, ColorToken::Text, m_urlGroup));
    m_url = new QLineEdit(m_urlGroup);
    m_url->setObjectName(QStringLiteral("urlField"));
    // The placeholder is the model's OpenAI base URL as read at construction.
    m_url->setPlaceholderText(m_model.openAIBaseURL());
    connect(m_url, &QLineEdit::textEdited, &m_model, &ConnectorSetupViewModel::editAPIBaseURL);
    url->addWidget(m_url);
    url->addWidget(new ToneLabel(
        QStringLiteral("Ollama: http://127.0.0.1:11434/v1 / LM Studio: http://127.0.0.1:1234/v1"), 10,
        QFont::Normal, ColorToken::SecondaryText, m_urlGroup));
    // Created without a parent; line() reparents it into the error row.
    m_urlErrorText = new ToneLabel(QString(), 10, QFont::Normal, ColorToken::Orange, nullptr);
    m_urlError = line(
        QStringLiteral("exclamationmark.triangle"), 11, ColorToken::Orange, m_urlErrorText, 4, m_urlGroup);
    m_urlError->setObjectName(QStringLiteral("urlError"));
    url->addWidget(m_urlError);
    column->addWidget(m_urlGroup);

    m_logout
        = new QPushButton(Icons::icon(QStringLiteral("rectangle.portrait.and.arrow.right"), ColorToken::Red),
            tr("ログアウト"), this);
    m_logout->setObjectName(QStringLiteral("logoutButton"));
    m_logout->setAutoDefault(false);
    connect(m_logout, &QPushButton::clicked, this, [this] {
        // The asynchronous logout is handed to detach along with the sheet's log category and a
        // description.
        detach(m_model.logoutOpenAIConnector(), lcConnectorSheet(), QStringLiteral("Logging out"));
    });
    column->addWidget(m_logout, 0, Qt::AlignLeft);

    m_nameGroup = new QWidget(this);
    QVBoxLayout *name = group(m_nameGroup, 6);
    name->addWidget(new ToneLabel(tr("表示名（任意）"), 13, QFont::Medium, ColorToken::Text, m_nameGroup));
    m_name = new QLineEdit(m_nameGroup);
    m_name->setObjectName(QStringLiteral("nameField"));
    m_name->setPlaceholderText(tr("例: my-groq-api"));
    connect(m_name, &QLineEdit::textEdited, &m_model, &ConnectorSetupViewModel::setAPIDisplayName);
    name->addWidget(m_name);
    m_nameHint = new ToneLabel(tr("変更するとコネクタの識別名が更新されます"), 10, QFont::Normal,
        ColorToken::SecondaryText, m_nameGroup);
    name->addWidget(m_nameHint);
    m_nameErrorText = new ToneLabel(QString(), 10, QFont::Normal, ColorToken::Orange, nullptr);
    m_nameError = line(
        QStringLiteral("exclamationmark.triangle"), 11, ColorToken::Orange, m_nameErrorText, 4, m_nameGroup);
    m_nameError->setObjectName(QStringLiteral("nameError"));
    name->addWidget(m_nameError);
    column->addWidget(m_nameGroup);

    column->addWidget(ViewParts::divider(this));

    m_testing = new QWidget(this);
    m_testing->setObjectName(QStringLiteral("testingLine"));
    auto *testing = new QHBoxLayout(m_testing);
    testing->setContentsMargins(0, 0, 0, 0);
    testing->setSpacing(8);
    testing->addWidget(new ActivityIndicator(12, m_testing, true));
    testing->addWidget(
        new ToneLabel(tr("接続テスト中..."), 11, QFont::Normal, ColorToken::SecondaryText, m_testing), 1);
    column->addWidget(m_testing);

    m_result = statusBox(ColorToken::Green, this);
    m_result->setObjectName(QStringLiteral("resultLine"));
    m_resultSymbol = new SymbolView(QStringLiteral("checkmark.circle.fill"), 14, ColorToken::Green, m_result);
    m_result->layout()->addWidget(m_resultSymbol);
    m_resultText = new ToneLabel(QString(), 12, QFont::Normal, ColorToken::Green, m_result);
    m_resultText->setObjectName(QStringLiteral("resultText"));
    m_resultText->setWordWrap(true);
    // Added through the cast layout so that the text takes stretch 1 beside the symbol.
    static_cast<QHBoxLayout *>(m_result->layout())->addWidget(m_resultText, 1);
    column->addWidget(m_result);
    column->addStretch(1);

    // Every signal here triggers a full sync. A model value newly read in sync needs its change
    // signal in this list, or it refreshes only when another of these signals fires.
    for (auto signal :
        {&ConnectorSetupViewModel::apiConnectorTypeChanged, &ConnectorSetupViewModel::authMethodChanged,
            &ConnectorSetupViewModel::apiKeyChanged, &ConnectorSetupViewModel::apiBaseURLChanged,
            &ConnectorSetupViewModel::apiDisplayNameChanged, &ConnectorSetupViewModel::apiFormModeChanged,
            &ConnectorSetupViewModel::apiURLDuplicateErrorChanged,
            &ConnectorSetupViewModel::apiDisplayNameErrorChanged,
            &ConnectorSetupViewModel::isTestingConnectionChanged,
            &ConnectorSetupViewModel::isConnectionSuccessfulChanged,
            &ConnectorSetupViewModel::connectionTestResultChanged,
            &ConnectorSetupViewModel::hasSaveFailedChanged,
            &ConnectorSetupViewModel::isOAuthInProgressChanged,
            &ConnectorSetupViewModel::isOAuthAuthenticatedChanged,
            &ConnectorSetupViewModel::oauthErrorChanged, &ConnectorSetupViewModel::isAuthMethodLockedChanged})
        connect(&m_model, signal, this, &APICredentialsForm::sync);
    // Connected after the loop's sync connection, so on a type change sync runs first and
    // syncHeader second.
    connect(
        &m_model, &ConnectorSetupViewModel::apiConnectorTypeChanged, this, &APICredentialsForm::syncHeader);
    // Fills the form from the model's current state before it is first shown.
    syncHeader();
    sync();
}

QWidget *APICredentialsForm::buildAccountBlock()
{
    auto *block = new QWidget(this);
    block->setObjectName(QStringLiteral("accountBlock"));
    QVBoxLayout *column = group(block, 10);

    RoundedPanel *notice = statusBox(ColorToken::Orange, block);
    notice->layout()->addWidget(
        new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 14, ColorToken::Orange, notice));
    static_cast<QHBoxLayout *>(notice->layout())
        ->addWidget(new ToneLabel(tr("実験的機能"), 12, QFont::DemiBold, ColorToken::Orange, notice), 1);
    column->addWidget(notice);

    m_signedIn = statusBox(ColorToken::Green, block);
    m_signedIn->setObjectName(QStringLiteral("signedInBox"));
    m_signedIn->layout()->addWidget(
        new SymbolView(QStringLiteral("checkmark.circle.fill"), 14, ColorToken::Green, m_signedIn));
    static_cast<QHBoxLayout *>(m_signedIn->layout())
        ->addWidget(new ToneLabel(tr("認証成功: ChatGPTアカウント接続済み"), 13, QFont::Normal,
                        ColorToken::Green, m_signedIn),
            1);
    column->addWidget(m_signedIn);

    m_signIn = new QPushButton(
        Icons::icon(QStringLiteral("key.fill"), ColorToken::OnAccent), tr("ChatGPTでサインイン"), block);
    m_signIn->setObjectName(QStringLiteral("signInButton"));
    m_signIn->setAutoDefault(false);
    m_signIn->setMinimumHeight(34);
    connect(m_signIn, &QPushButton::clicked, this, [this] {
        // Sign-in is asynchronous; its progress and result come back through the OAuth signals,
        // which trigger sync.
        detach(m_model.startChatGPTOAuth(), lcConnectorSheet(), QStringLiteral("ChatGPT sign-in"));
    });
    column->addWidget(m_signIn);

    m_signingIn = new QWidget(block);
    m_signingIn->setObjectName(QStringLiteral("signingInLine"));
    auto *progress = new QHBoxLayout(m_signingIn);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    progress->addWidget(new ActivityIndicator(12, m_signingIn, true));
    progress->addWidget(
        new ToneLabel(tr("ブラウザで認証中..."), 11, QFont::Normal, ColorToken::SecondaryText, m_signingIn),
        1);
    column->addWidget(m_signingIn);

    m_accountError = statusBox(ColorToken::Red, block);
    m_accountError->setObjectName(QStringLiteral("accountErrorBox"));
    m_accountError->layout()->addWidget(
        new SymbolView(QStringLiteral("xmark.circle.fill"), 14, ColorToken::Red, m_accountError));
    m_accountErrorText = new ToneLabel(QString(), 12, QFont::Normal, ColorToken::Red, m_accountError);
    m_accountErrorText->setWordWrap(true);
    static_cast<QHBoxLayout *>(m_accountError->layout())->addWidget(m_accountErrorText, 1);
    column->addWidget(m_accountError);
    return block;
}

void APICredentialsForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Re-runs sync so the button palettes set by paint take the new scheme's colours.
    if (ThemeColors::isSchemeChange(this, event))
        sync();
}

void APICredentialsForm::syncHeader()
{
    const APIConnectorType type = m_model.apiConnectorType();
    m_headerName->setText(APIWizardView::providerName(type));
    // A fresh icon widget is built on every call. The old one is swapped out of the row, and both
    // the returned layout item and the old widget are deleted. The first call inserts the icon at
    // index 0, before the name.
    auto *icon = new ConnectorSetupIcon(
        ConnectorSetupSheet::apiProviderIcon(type), 16, SavedAPIConnectorRow::providerColor(type), m_header);
    if (m_headerIcon) {
        delete m_headerRow->replaceWidget(m_headerIcon, icon);
        delete m_headerIcon;
    } else {
        m_headerRow->insertWidget(0, icon);
    }
    m_headerIcon = icon;
}

void APICredentialsForm::sync()
{
    const APIConnectorType type = m_model.apiConnectorType();
    const bool openAI = type == APIConnectorType::openai;
    const bool compatible = type == APIConnectorType::openaiCompatible;
    const bool editing = m_model.apiFormMode().isEditing();
    // Account mode applies only to OpenAI with OAuth; every other type shows the key group
    // whatever the auth method is.
    const bool account = openAI && m_model.authMethod() == AuthMethod::chatgptOAuth;
    const bool locked = m_model.isAuthMethodLocked();

    m_methodGroup->setVisible(openAI);
    m_method->setValue(rawValue(m_model.authMethod()));
    m_method->setEnabled(!locked);
    m_lockNote->setVisible(locked);

    m_account->setVisible(account);
    m_signedIn->setVisible(m_model.isOAuthAuthenticated());
    // Exactly one of these three is visible: the signed-in box when authenticated, the progress
    // line while authenticating, and the sign-in button otherwise.
    m_signIn->setVisible(!m_model.isOAuthAuthenticated() && !m_model.isOAuthInProgress());
    m_signingIn->setVisible(!m_model.isOAuthAuthenticated() && m_model.isOAuthInProgress());
    m_accountErrorText->setText(m_model.oauthError().value_or(QString()));
    // The error box is shown whenever an OAuth error exists, alongside any one of the three above.
    m_accountError->setVisible(m_model.oauthError().has_value());

    m_keyGroup->setVisible(!account);
    // Written only on a real difference, so the model echoing the user's own typing leaves the
    // cursor in place.
    setText(m_key, m_model.apiKey());
    m_keyHint->setVisible(editing);
    // The optional-key hint appears only when creating a connector, not when editing, and only
    // when the model says no key is required.
    m_keyOptionalHint->setVisible(!editing && !m_model.isKeyRequired());
    // The base URL group is shown only for OpenAI-compatible connectors outside account mode.
    m_urlGroup->setVisible(!account && compatible);
    setText(m_url, m_model.apiBaseURL());
    m_urlErrorText->setText(m_model.apiURLDuplicateError().value_or(QString()));
    m_urlError->setVisible(m_model.apiURLDuplicateError().has_value());

    // Logout is offered only while editing an OpenAI connector whose auth method is locked.
    m_logout->setVisible(openAI && editing && locked);
    // Repainted on every sync so that both buttons follow a theme switch.
    paint(m_logout, ColorToken::Control, ColorToken::Red);
    paint(m_signIn, ColorToken::Accent, ColorToken::OnAccent);

    m_nameGroup->setVisible(compatible);
    setText(m_name, m_model.apiDisplayName());
    m_nameHint->setVisible(editing);
    m_nameErrorText->setText(m_model.apiDisplayNameError().value_or(QString()));
    m_nameError->setVisible(m_model.apiDisplayNameError().has_value());

    m_testing->setVisible(m_model.isTestingConnection());
    // The result box's visibility depends only on whether a result text exists; its colour is
    // decided separately below.
    const std::optional<QString> result = m_model.connectionTestResult();
    m_result->setVisible(result.has_value());
    // A failed save reads as a failure, even after a passing test.
    const bool success = m_model.isResultSuccessful();
    const ColorToken tone = success ? ColorToken::Green : ColorToken::Red;
    // The box fill, symbol and text tone switch together between green and red.
    m_result->setFill(tone, 0.08);
    m_resultSymbol->setSymbol(
        success ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill"), tone);
    m_resultText->setTone(tone);
    m_resultText->setText(result.value_or(QString()));
}
