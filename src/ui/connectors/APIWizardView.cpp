/*
 * Builds the wizard that adds or edits an API connector: a header, a two-page stack holding the
 * provider cards and then the credentials form, and a footer with cancel, test and save. The
 * provider cards, back and cancel call view-model slots directly, while test and save pass the
 * model's asynchronous operations to detach with a log category and a description. Nine model
 * change signals all re-run sync. sync works out the header texts, the current page and each
 * footer button's visibility and enabled state from the model alone, so the view holds widget
 * pointers but no wizard state of its own.
 */
#include "ui/connectors/APIWizardView.h"

#include "common/Detach.h"
#include "common/Logging.h"
#include "ui/common/RoundedPanel.h"
#include "ui/common/SymbolView.h"
#include "ui/common/ToneLabel.h"
#include "ui/common/ViewParts.h"
#include "ui/connectors/APICredentialsForm.h"
#include "ui/connectors/ConnectorSetupIcon.h"
#include "ui/connectors/ConnectorSetupSheet.h"
#include "ui/connectors/ConnectorSheetFrame.h"
#include "ui/connectors/ConnectorWizardHeader.h"
#include "ui/connectors/SavedAPIConnectorRow.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

COLLOQUIN_DECLARE_LOG(lcConnectorSheet)

namespace {

using Step = ConnectorSetupViewModel::APIWizardStep;

// Sets the order of the cards from top to bottom and maps a type to a card index. providerCard
// finds a type's position here and reads m_cards at that same position, so the two lists must stay
// in step. A type not listed gives index -1, and QList::value then returns a null pointer.
const QList<APIConnectorType> kProviders {APIConnectorType::openai, APIConnectorType::openaiCompatible,
    APIConnectorType::anthropic, APIConnectorType::googleAI};

QString providerDescription(APIConnectorType type)
{
    // Every enum value has a case and there is no default, so a new type can raise a compiler
    // warning; the empty string after the switch is reached only by a value outside the enum.
    switch (type) {
    case APIConnectorType::openai:
        return APIWizardView::tr("OpenAI公式APIに接続します。APIキーまたはChatGPTサブスクで認証");
    case APIConnectorType::openaiCompatible:
        return APIWizardView::tr("Groq、Ollama、LM Studioなど互換APIに接続します");
    case APIConnectorType::anthropic:
        return APIWizardView::tr("Anthropic APIでClaudeモデルに直接接続します");
    case APIConnectorType::googleAI:
        return APIWizardView::tr("Google AI StudioでGeminiモデルに接続します");
    }
    return {};
}

// The provider's colour, but white (the text colour) for OpenAI, as its card is drawn.
ColorToken cardColor(APIConnectorType type)
{
    return type == APIConnectorType::openai ? ColorToken::Text : SavedAPIConnectorRow::providerColor(type);
}

// A provider card: a flat button drawn as a rounded card, lighter while the pointer is on it.
class ProviderCard final : public QPushButton
{
public:
    ProviderCard(APIConnectorType type, QWidget *parent)
        : QPushButton(parent)
    {
        // The prefix plus the type's raw value gives each of the four cards its own object name.
        setObjectName(QStringLiteral("providerCard-") + rawValue(type));
        setFlat(true);
        setAutoDefault(false);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(APIWizardView::providerName(type));
        // WA_Hover makes the button repaint when the pointer enters or leaves, which paintEvent
        // relies on to switch between the two fill strengths.
        setAttribute(Qt::WA_Hover);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(14);
        auto *icon
            = new ConnectorSetupIcon(ConnectorSetupSheet::apiProviderIcon(type), 22, cardColor(type), this);
        // The child widgets let mouse events pass through, so a click or hover on the icon, the
        // texts or the chevron lands on the button itself and still emits clicked.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(3);
        auto *name
            = new ToneLabel(APIWizardView::providerName(type), 14, QFont::Medium, ColorToken::Text, this);
        auto *description
            = new ToneLabel(providerDescription(type), 12, QFont::Normal, ColorToken::SecondaryText, this);
        description->setWordWrap(true);
        for (QWidget *label : {static_cast<QWidget *>(name), static_cast<QWidget *>(description)}) {
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(label);
        }
        row->addLayout(texts, 1);
        auto *chevron = new SymbolView(QStringLiteral("chevron.right"), 12, ColorToken::TertiaryText, this);
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(chevron, 0, Qt::AlignVCenter);
    }

    // The size comes from the child layout, because the button itself has no text or icon for
    // QPushButton's own size hint to measure.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    // The base paintEvent is never called, so no stock button look is drawn. The fill is the text
    // colour at alpha 0.05, or 0.09 under the pointer. The focus ring is 1.5 px wide in the accent
    // colour and is inset by 1 px so the stroke is not clipped at the edge.
    void paintEvent(QPaintEvent *) override
    {
        QColor fill = ThemeColors::current(ColorToken::Text);
        fill.setAlphaF(underMouse() ? 0.09 : 0.05);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(ThemeColors::current(ColorToken::Accent), 1.5));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
        }
    }
};

} // namespace

APIWizardView::APIWizardView(ConnectorSetupViewModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("apiWizard"));
    m_header = new ConnectorWizardHeader(QStringLiteral("cloud"), this);
    connect(
        m_header, &ConnectorWizardHeader::backRequested, &m_model, &ConnectorSetupViewModel::apiWizardBack);
    // The header is created first because the frame builder takes it and places it above the body
    // and footer.
    const ConnectorSheetFrame frame
        = ConnectorSheetFrame::build(this, m_header, QMargins(24, 24, 24, 24), 16);
    m_pages = new QStackedWidget(this);
    // The provider page is added before the form, so the provider page is index 0 and the form is
    // index 1, matching setCurrentIndex in sync.
    m_pages->addWidget(buildProviderPage(m_pages));
    m_form = new APICredentialsForm(m_model, m_pages);
    m_pages->addWidget(m_form);
    frame.body->addWidget(m_pages);
    frame.body->addStretch(1);
    m_cancel = frame.cancel;
    connect(m_cancel, &QPushButton::clicked, &m_model, &ConnectorSetupViewModel::cancelAPIWizard);
    QHBoxLayout *footer = frame.footer;
    m_test = new QPushButton(tr("接続テスト"), this);
    m_test->setObjectName(QStringLiteral("testButton"));
    connect(m_test, &QPushButton::clicked, this, [this] {
        detach(m_model.testAPIConnection(), lcConnectorSheet(), QStringLiteral("Testing an API connection"));
    });
    footer->addWidget(m_test);
    m_save = new QPushButton(tr("保存"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    connect(m_save, &QPushButton::clicked, this, [this] {
        detach(m_model.submitAPIConnector(), lcConnectorSheet(), QStringLiteral("Saving an API connector"));
    });
    footer->addWidget(m_save);

    for (auto signal :
        {&ConnectorSetupViewModel::apiWizardStepChanged, &ConnectorSetupViewModel::apiFormModeChanged,
            &ConnectorSetupViewModel::apiConnectorTypeChanged, &ConnectorSetupViewModel::authMethodChanged,
            &ConnectorSetupViewModel::apiKeyChanged, &ConnectorSetupViewModel::isTestingConnectionChanged,
            &ConnectorSetupViewModel::isConnectionSuccessfulChanged,
            &ConnectorSetupViewModel::isOAuthAuthenticatedChanged,
            &ConnectorSetupViewModel::isSavingAPIConnectorChanged})
        connect(&m_model, signal, this, &APIWizardView::sync);
    sync();
}

QString APIWizardView::providerName(APIConnectorType type)
{
    switch (type) {
    case APIConnectorType::openai:
        return QStringLiteral("ChatGPT API");
    case APIConnectorType::openaiCompatible:
        return tr("OpenAI互換API");
    case APIConnectorType::anthropic:
        return QStringLiteral("Claude API");
    case APIConnectorType::googleAI:
        return QStringLiteral("Gemini API");
    }
    return {};
}

QPushButton *APIWizardView::providerCard(APIConnectorType type) const
{
    return m_cards.value(kProviders.indexOf(type));
}

QWidget *APIWizardView::buildProviderPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    for (const APIConnectorType type : kProviders) {
        auto *card = new ProviderCard(type, page);
        // The type is captured by value, so each card's lambda selects its own provider.
        connect(card, &QPushButton::clicked, this, [this, type] { m_model.selectProvider(type); });
        m_cards.append(card);
        column->addWidget(card);
    }
    column->addStretch(1);
    return page;
}

void APIWizardView::sync()
{
    const bool credentials = m_model.apiWizardStep() == Step::credentials;
    const bool editing = m_model.apiFormMode().isEditing();
    const bool account = m_model.authMethod() == AuthMethod::chatgptOAuth;
    if (credentials)
        m_header->setTexts(tr("%1の設定").arg(providerName(m_model.apiConnectorType())),
            account ? tr("ChatGPTアカウントで認証します") : tr("APIキーを入力して接続を確認します"));
    else
        m_header->setTexts(editing ? tr("コネクタを編集") : tr("API接続を追加"),
            tr("接続先のプロバイダーを選択してください"));
    // Back is hidden only when editing and on the credentials page together; on the provider page,
    // or while adding, it stays visible.
    m_header->setBackVisible(!(editing && credentials));
    m_pages->setCurrentIndex(credentials ? 1 : 0);

    const bool saving = m_model.isSavingAPIConnector();
    if (!credentials) {
        m_test->hide();
        m_save->hide();
    } else if (account) {
        m_test->hide();
        m_save->setVisible(m_model.isOAuthAuthenticated() || editing);
        m_save->setEnabled(!saving);
    } else {
        // Only values that passed a test are saved: a change after the test brings it back.
        m_test->setVisible(!m_model.isConnectionSuccessful() && !editing);
        m_test->setEnabled(m_model.canTestAPIConnection());
        m_save->setVisible(m_model.isConnectionSuccessful() || editing);
        // An edit's save tests a new key or address first.
        m_save->setEnabled(
            (editing || m_model.isConnectionSuccessful()) && !saving && !m_model.isTestingConnection());
    }
    // Cancel and back are disabled during a save, so the wizard cannot be left while the save is
    // in progress.
    m_cancel->setEnabled(!saving);
    m_header->backButton()->setEnabled(!saving);
}
