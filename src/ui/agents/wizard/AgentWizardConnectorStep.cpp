/*
 * Lists the AI connectors the wizard found as clickable cards, and lets the user pick one or start
 * its sign-in. The step filters the view model's detection results to the found rows and builds
 * one card per row. Each card's refresh reads the view model to decide its state, icon, status
 * line and look. Changes to the detection results or detected connectors go through rebuild, which
 * recreates cards only when the found rows differ. Changes to the name, sign-in statuses or chosen
 * connector only refresh the existing cards. Card clicks set the wizard's connector, the sign-in
 * button starts authentication, and the refresh button rereads the sign-in statuses.
 */
#include "ui/agents/wizard/AgentWizardConnectorStep.h"

#include "ui/agents/ConnectorIconView.h"
#include "ui/agents/wizard/AgentCreationWizardViewModel.h"
#include "ui/agents/wizard/AgentWizardLook.h"
#include "ui/common/ActivityIndicator.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemeColors.h"
#include "ui/common/ViewParts.h"
#include "ui/connectors/ConnectorSetupSheet.h"
#include "ui/sessions/WizardLook.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kIconSide = 20;
constexpr int kStatusSymbol = 10;

} // namespace

// A command with its own icon wins. Otherwise the first detected connector with the same command
// supplies an API type, and when the scan leaves the type empty the openaiCompatible provider icon
// is used.
ConnectorIconResource AgentWizardConnectorCard::iconFor(const QString &id, const QList<Connector> &detected)
{
    // "apple-intelligence" comes only from a database made elsewhere; this platform has no
    // on-device model.
    if (std::optional<ConnectorIconResource> icon = Connector::commandIcon(id))
        return *icon;
    std::optional<APIConnectorType> type;
    for (const Connector &connector : detected) {
        if (connector.command == id) {
            type = connector.apiConnectorType;
            break;
        }
    }
    return ConnectorSetupSheet::apiProviderIcon(type.value_or(APIConnectorType::openaiCompatible));
}

// Both the status label and the error line are created here; refresh shows exactly one of them,
// depending on whether the status is a sign-in error.
AgentWizardConnectorCard::AgentWizardConnectorCard(ConnectorDetectionResult row, QWidget *parent)
    : AgentWizardTile(parent)
    , m_row(std::move(row))
{
    setObjectName(QStringLiteral("connectorCard"));
    setAccessibleName(m_row.displayName);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(14, 14, 14, 14);
    line->setSpacing(12);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("connectorIcon"));
    m_icon->setFixedSize(kIconSide, kIconSide);
    line->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = ViewParts::label(m_row.displayName, 14, QFont::Medium, ColorToken::Text, this);
    m_name->setObjectName(QStringLiteral("connectorName"));
    texts->addWidget(m_name);
    auto *status = new QHBoxLayout;
    status->setSpacing(4);
    m_statusSymbol = new QLabel(this);
    m_statusSymbol->setObjectName(QStringLiteral("statusSymbol"));
    m_statusSymbol->setFixedSize(kStatusSymbol, kStatusSymbol);
    status->addWidget(m_statusSymbol, 0, Qt::AlignVCenter);
    m_statusText = AgentWizardLook::caption(QString(), this);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    status->addWidget(m_statusText, 0, Qt::AlignVCenter);
    // Read-only and frameless: the whole text is there (and copied from the context menu) while
    // only what fits is seen.
    m_error = new QLineEdit(this);
    m_error->setObjectName(QStringLiteral("statusError"));
    m_error->setReadOnly(true);
    m_error->setFrame(false);
    m_error->setFont(WizardLook::font(m_error->font(), AgentWizardLook::kCaption));
    m_error->setFocusPolicy(Qt::ClickFocus);
    m_error->setMinimumWidth(40);
    // The ignored horizontal policy keeps a long message from widening the card; with stretch 1
    // the line takes the spare width and scrolls its text instead.
    m_error->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    status->addWidget(m_error, 1, Qt::AlignVCenter);
    status->addStretch(0);
    texts->addLayout(status);
    line->addLayout(texts, 1);

    m_signIn = new QPushButton(tr("認証"), this);
    m_signIn->setObjectName(QStringLiteral("signInButton"));
    m_signIn->setAutoDefault(false);
    m_signIn->setFocusPolicy(Qt::TabFocus);
    m_signIn->setFont(WizardLook::font(m_signIn->font(), AgentWizardLook::kCaption));
    // The small control size: as wide as its word, not the style's minimum.
    m_signIn->setFixedWidth(m_signIn->fontMetrics().horizontalAdvance(m_signIn->text()) + 24);
    line->addWidget(m_signIn, 0, Qt::AlignVCenter);
    m_check = new QLabel(this);
    m_check->setObjectName(QStringLiteral("selectedCheck"));
    m_check->setFixedSize(18, 18);
    line->addWidget(m_check, 0, Qt::AlignVCenter);

    // Emits the row id, which the step routes to the view model's startAuthentication.
    connect(m_signIn, &QPushButton::clicked, this, [this] { Q_EMIT signInRequested(m_row.id); });
}

void AgentWizardConnectorCard::refresh(const AgentCreationWizardViewModel &wizard)
{
    const bool usable = wizard.isConnectorAuthenticated(m_row.id);
    // Sign-in is checked first: a connector that is the wizard's choice but not authenticated
    // still shows as needsSignIn, so the check never appears on an unusable card.
    m_state = !usable ? State::needsSignIn : wizard.connector() == m_row.id ? State::selected : State::usable;

    m_iconResource = iconFor(m_row.id, wizard.detectedConnectors());
    const qreal ratio = devicePixelRatioF();
    if (m_iconResource.kind == ConnectorIconResource::Kind::asset) {
        // Rendered at device pixels and tagged with the ratio: at a ratio of 2 the image is 40 px
        // wide but laid out as 20 logical pixels, so it stays sharp.
        QImage image = ConnectorIconView::render(m_iconResource, int(kIconSide * ratio), QColor());
        image.setDevicePixelRatio(ratio);
        m_icon->setPixmap(QPixmap::fromImage(image));
    } else {
        const ColorToken tint
            = m_iconResource.name == QLatin1String("brain") ? ColorToken::Text : ColorToken::SecondaryText;
        WizardLook::setSymbol(m_icon, m_iconResource.name, kIconSide, ThemeColors::current(tint));
    }
    WizardLook::setLabelColor(m_name, ThemeColors::current(ColorToken::Text));

    QString symbol;
    ColorToken tone = ColorToken::SecondaryText;
    QString text;
    bool isError = false;
    if (usable) {
        symbol = QStringLiteral("checkmark.circle.fill");
        const std::optional<Connector> &found = m_row.status.connector();
        // Shows the version of the status's connector when both the connector and its version
        // exist, else the word builtin.
        text = found && found->version ? *found->version : QStringLiteral("builtin");
        WizardLook::setSymbol(m_statusSymbol, symbol, kStatusSymbol, ThemeColors::current(ColorToken::Green));
    } else {
        const ConnectorAuthStatus status
            = wizard.connectorAuthStatuses().value(m_row.id, ConnectorAuthStatus::notAuthenticated());
        switch (status.kind()) {
        case ConnectorAuthStatus::Kind::inProgress:
            symbol = QStringLiteral("terminal");
            tone = ColorToken::Orange;
            text = tr("ターミナルで認証してください");
            break;
        case ConnectorAuthStatus::Kind::error:
            symbol = QStringLiteral("exclamationmark.triangle");
            tone = ColorToken::Red;
            text = status.message();
            isError = true;
            break;
        case ConnectorAuthStatus::Kind::notAuthenticated:
        // This branch runs only when the wizard reports the connector unusable, so an
        // authenticated status here gets the same lock message as a missing one.
        case ConnectorAuthStatus::Kind::authenticated:
            symbol = QStringLiteral("lock.fill");
            tone = ColorToken::Orange;
            text = tr("アプリ専用の認証が必要です");
            break;
        }
        WizardLook::setSymbol(m_statusSymbol, symbol, kStatusSymbol, ThemeColors::current(tone));
    }
    m_statusText->setVisible(!isError);
    m_error->setVisible(isError);
    if (isError) {
        // Setting the text only when it changed keeps the reader's cursor and selection across
        // refreshes, and a new message is scrolled back to its start.
        if (m_error->text() != text) {
            m_error->setText(text);
            m_error->setCursorPosition(0);
        }
        m_error->setToolTip(text);
        // The line's colour comes from a style sheet with a transparent background, so it reads
        // like the caption it replaces.
        m_error->setStyleSheet(
            QStringLiteral("QLineEdit { background: transparent; color: %1; border: none; }")
                .arg(WizardLook::css(ThemeColors::current(ColorToken::Red))));
    } else {
        m_statusText->setText(text);
        WizardLook::setLabelColor(m_statusText, ThemeColors::current(tone));
    }

    m_signIn->setVisible(m_state == State::needsSignIn);
    m_check->setVisible(m_state == State::selected);
    if (m_state == State::selected)
        WizardLook::setSymbol(
            m_check, QStringLiteral("checkmark.circle.fill"), 18, ThemeColors::current(ColorToken::Accent));

    // Each state gets its own tint: accent for the chosen card, a faint neutral for usable ones,
    // and orange for those needing sign-in.
    switch (m_state) {
    case State::selected:
        setLook({WizardLook::color(ColorToken::Accent, 0.10), WizardLook::color(ColorToken::Accent), 2, 10});
        break;
    case State::usable:
        setLook({WizardLook::color(ColorToken::SecondaryText, 0.04),
            WizardLook::color(ColorToken::SecondaryText, 0.15), 1, 10});
        break;
    case State::needsSignIn:
        setLook({WizardLook::color(ColorToken::Orange, 0.06), WizardLook::color(ColorToken::Orange, 0.30), 1,
            10});
        break;
    }
    if (m_state == State::needsSignIn) {
        // One opacity effect is made and kept while the card needs sign-in;
        // setGraphicsEffect(nullptr) removes and deletes it once the card leaves that state.
        if (!graphicsEffect()) {
            auto *faded = new QGraphicsOpacityEffect(this);
            faded->setOpacity(0.85);
            setGraphicsEffect(faded);
        }
    } else if (graphicsEffect()) {
        setGraphicsEffect(nullptr);
    }
    // The arrow cursor matches the step's click handler, which ignores clicks on a card that needs
    // sign-in.
    setCursor(m_state == State::needsSignIn ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

AgentWizardConnectorStep::AgentWizardConnectorStep(AgentCreationWizardViewModel &wizard, QWidget *parent)
    : QWidget(parent)
    , m_wizard(wizard)
{
    setObjectName(QStringLiteral("connectorStep"));
    // Layout from top to bottom: the title, the centred progress row, then the card column with
    // the refresh button under it.
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(20);
    stack->addSpacing(8);
    m_title = AgentWizardLook::title(this);
    stack->addWidget(m_title);

    m_progress = new QWidget(this);
    m_progress->setObjectName(QStringLiteral("detectionProgress"));
    auto *progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    progress->addStretch(1);
    progress->addWidget(new ActivityIndicator(16, m_progress), 0, Qt::AlignVCenter);
    m_progressText = AgentWizardLook::caption(tr("コネクタを検出中..."), m_progress);
    progress->addWidget(m_progressText, 0, Qt::AlignVCenter);
    progress->addStretch(1);
    stack->addWidget(m_progress);

    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("connectorCards"));
    auto *list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(10);
    m_cardColumn = new QVBoxLayout;
    m_cardColumn->setSpacing(10);
    list->addLayout(m_cardColumn);
    m_refresh = new QToolButton(m_list);
    m_refresh->setObjectName(QStringLiteral("refreshAuthButton"));
    m_refresh->setText(tr("認証状態を更新"));
    m_refresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_refresh->setAutoRaise(true);
    m_refresh->setFocusPolicy(Qt::TabFocus);
    m_refresh->setFont(WizardLook::font(m_refresh->font(), AgentWizardLook::kCaption));
    m_refresh->setIconSize(QSize(11, 11));
    list->addSpacing(4);
    list->addWidget(m_refresh, 0, Qt::AlignHCenter);
    stack->addWidget(m_list);

    connect(m_refresh, &QToolButton::clicked, &m_wizard, &AgentCreationWizardViewModel::refreshAuthStatuses);
    connect(&m_wizard, &AgentCreationWizardViewModel::nameChanged, this, &AgentWizardConnectorStep::refresh);
    connect(&m_wizard, &AgentCreationWizardViewModel::detectionResultsChanged, this,
        &AgentWizardConnectorStep::rebuild);
    connect(&m_wizard, &AgentCreationWizardViewModel::detectedConnectorsChanged, this,
        &AgentWizardConnectorStep::rebuild);
    connect(&m_wizard, &AgentCreationWizardViewModel::connectorAuthStatusesChanged, this,
        &AgentWizardConnectorStep::refresh);
    connect(
        &m_wizard, &AgentCreationWizardViewModel::connectorChanged, this, &AgentWizardConnectorStep::refresh);
    restyle();
    // Colours are applied first; rebuild creates the first cards and ends in refresh, so no
    // separate refresh call is needed.
    rebuild();
}

// Linear search by row id; returns nullptr when no card shows that command.
AgentWizardConnectorCard *AgentWizardConnectorStep::card(const QString &id) const
{
    for (AgentWizardConnectorCard *card : m_cards) {
        if (card->row().id == id)
            return card;
    }
    return nullptr;
}

void AgentWizardConnectorStep::rebuild()
{
    QList<ConnectorDetectionResult> found;
    for (const ConnectorDetectionResult &row : m_wizard.detectionResults()) {
        if (row.status.isFound())
            found.append(row);
    }
    // Only a change of the found rows rebuilds the cards, so a card keeps its focus while other
    // rows are still being probed.
    QList<ConnectorDetectionResult> shown;
    for (AgentWizardConnectorCard *card : m_cards)
        shown.append(card->row());
    // The row values are compared in order, so the same found rows in the same order keep the
    // existing cards. Any difference in the list deletes every card and builds new ones.
    if (shown != found) {
        qDeleteAll(m_cards);
        m_cards.clear();
        for (const ConnectorDetectionResult &row : found) {
            auto *card = new AgentWizardConnectorCard(row, m_list);
            connect(card, &QAbstractButton::clicked, this, [this, card] {
                // The state is checked at click time, because refresh can move a card into or out
                // of needsSignIn without rebuilding it.
                if (card->state() != AgentWizardConnectorCard::State::needsSignIn)
                    m_wizard.setConnector(card->row().id);
            });
            connect(card, &AgentWizardConnectorCard::signInRequested, &m_wizard,
                &AgentCreationWizardViewModel::startAuthentication);
            m_cardColumn->addWidget(card);
            m_cards.append(card);
        }
    }
    // Always refreshes, even when the cards were kept, so the title and card states follow the new
    // results.
    refresh();
}

void AgentWizardConnectorStep::refresh()
{
    m_title->setText(tr("「%1」のAIコネクタを選択").arg(m_wizard.name()));
    // Also while the wizard's own detection runs and has found nothing yet: the tools' lookups
    // can take seconds, and an empty step would look stuck.
    const bool waiting
        = m_wizard.detectionResults().isEmpty() || (m_wizard.isDetecting() && m_cards.isEmpty());
    m_progress->setVisible(waiting);
    m_list->setVisible(!m_wizard.detectionResults().isEmpty() && !m_cards.isEmpty());
    bool anyNeedsSignIn = false;
    for (AgentWizardConnectorCard *card : m_cards) {
        card->refresh(m_wizard);
        // Collects whether any card needs sign-in; the refresh button shows only in that case.
        anyNeedsSignIn = anyNeedsSignIn || card->state() == AgentWizardConnectorCard::State::needsSignIn;
    }
    m_refresh->setVisible(anyNeedsSignIn);
}

void AgentWizardConnectorStep::changeEvent(QEvent *event)
{
    if (ThemeColors::isSchemeChange(this, event)) {
        restyle();
        // refresh runs too, because each card takes its colours from the current scheme in its own
        // refresh.
        refresh();
    }
    QWidget::changeEvent(event);
}

void AgentWizardConnectorStep::restyle()
{
    WizardLook::setLabelColor(m_title, ThemeColors::current(ColorToken::Text));
    WizardLook::setLabelColor(m_progressText, ThemeColors::current(ColorToken::SecondaryText));
    // The icon is rebuilt from the colour token so it follows the new scheme.
    m_refresh->setIcon(Icons::icon(QStringLiteral("arrow.clockwise"), ColorToken::SecondaryText));
    m_refresh->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }")
                                 .arg(WizardLook::css(ThemeColors::current(ColorToken::SecondaryText))));
}
