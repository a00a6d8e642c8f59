/*
 * Shows one connector's detection or sign-in state as a spinner, a symbol, a main text line and an
 * orange detail line. setState picks a case from the row's detection status, then from whether a
 * sign-in is needed and from the sign-in state. Every branch ends in display, which resets all
 * four parts from its arguments; the detecting branch shows the spinner only after that. The
 * read-back accessors report only the parts that are visible, so tests see what a person reads.
 * The wording, fixed at construction, decides where the detail sits and which sign-in texts
 * appear.
 */
#include "ui/connectors/ConnectorStatusArea.h"

#include "ui/common/ActivityIndicator.h"
#include "ui/common/SymbolView.h"
#include "ui/common/ToneLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Point size of the main text line.
constexpr int kCaption = 11;
// Default symbol side; only the sheet's in-progress dot (6) uses a different one.
constexpr int kSymbol = 12;

} // namespace

ConnectorStatusArea::ConnectorStatusArea(QWidget *parent, Wording wording)
    : QWidget(parent)
    , m_wording(wording)
{
    setObjectName(QStringLiteral("connectorStatusArea"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_busy = new ActivityIndicator(11, this, true);
    row->addWidget(m_busy, 0, Qt::AlignVCenter);
    m_symbol = new SymbolView(QString(), kSymbol, ColorToken::SecondaryText, this);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    m_text = new ToneLabel(QString(), kCaption, QFont::Normal, ColorToken::SecondaryText, this);
    m_text->setObjectName(QStringLiteral("statusText"));
    m_text->setElided(true);
    m_detail = new ToneLabel(QString(), 10, QFont::Normal, ColorToken::Orange, this);
    m_detail->setObjectName(QStringLiteral("statusDetail"));
    column->addWidget(m_text);
    // The column goes into the row before the detail is placed, so in the tab wording the detail
    // lands after the text column.
    row->addLayout(column);
    // The sheet puts an old tool's requirement under its version, the tab beside it.
    if (m_wording == Wording::setupSheet)
        column->addWidget(m_detail);
    else
        row->addWidget(m_detail, 0, Qt::AlignVCenter);
    // Both start hidden; display later shows the detail only when it has text.
    m_busy->hide();
    m_detail->hide();
}

void ConnectorStatusArea::display(const QString &symbol, ColorToken symbolTone, int symbolSide,
    const QString &text, ColorToken textTone, const QString &detail)
{
    // Hiding the spinner here means any state after detecting drops it, and it is why setState
    // must show the spinner after calling display, not before.
    m_busy->hide();
    // An empty symbol name hides the symbol, as in the pending and detecting states.
    m_symbol->setVisible(!symbol.isEmpty());
    m_symbol->setSymbol(symbol, symbolTone);
    m_symbol->setSide(symbolSide);
    m_text->setText(text);
    m_text->setTone(textTone);
    // An empty text hides the line, e.g. a found tool with no known version.
    m_text->setVisible(!text.isEmpty());
    m_detail->setText(detail);
    m_detail->setVisible(!detail.isEmpty());
}

void ConnectorStatusArea::setState(const ConnectorSetupViewModel::ConnectorRow &row, bool needsSignIn,
    const std::optional<ConnectorAuthStatus> &status)
{
    using Case = ConnectorSetupViewModel::DetectionStatus::Case;
    // Empty when the status carries no connector, so every use below falls back through value_or.
    const std::optional<QString> version
        = row.status.connector ? row.status.connector->version : std::optional<QString>();
    switch (row.status.kind) {
    case Case::pending:
        display(QString(), ColorToken::SecondaryText, kSymbol, tr("待機中"), ColorToken::SecondaryText);
        return;
    case Case::detecting:
        display(QString(), ColorToken::SecondaryText, kSymbol, tr("検出中..."), ColorToken::SecondaryText);
        m_busy->show();
        return;
    case Case::notFound:
        display(QStringLiteral("xmark.circle"), ColorToken::SecondaryText, kSymbol, tr("未検出"),
            ColorToken::SecondaryText);
        return;
    case Case::outdated:
        // With minimumVersion "2.0.0" the detail reads "v2.0.0 以上が必要" on the sheet and "v2.0.0以上"
        // in the tab; the main line holds the found version, or "不明" when none is known.
        display(QStringLiteral("exclamationmark.triangle.fill"), ColorToken::Orange, kSymbol,
            version.value_or(tr("不明")), ColorToken::SecondaryText,
            m_wording == Wording::setupSheet ? tr("v%1 以上が必要").arg(row.status.minimumVersion)
                                             : tr("v%1以上").arg(row.status.minimumVersion));
        return;
    // Only a found connector falls through to the sign-in checks below.
    case Case::found:
        break;
    }
    if (!needsSignIn) {
        // A local API server shows its model count (3 gives "3モデル"); any other kind shows its
        // version, or an empty line that display then hides.
        const QString text = row.kind.kind == ConnectorSetupViewModel::ConnectorRowKind::Case::localAPI
            ? tr("%1モデル").arg(row.kind.modelCount)
            : version.value_or(QString());
        display(QStringLiteral("checkmark.circle.fill"), ColorToken::Green, kSymbol, text,
            ColorToken::SecondaryText);
        return;
    }
    if (m_wording == Wording::setupSheet)
        showSignIn(version, status);
    else
        showSignInBadge(status);
}

void ConnectorStatusArea::showSignIn(
    const std::optional<QString> &version, const std::optional<ConnectorAuthStatus> &status)
{
    // No status yet counts as not signed in.
    const ConnectorAuthStatus::Kind kind
        = status ? status->kind() : ConnectorAuthStatus::Kind::notAuthenticated;
    switch (kind) {
    case ConnectorAuthStatus::Kind::authenticated:
        display(QStringLiteral("checkmark.circle.fill"), ColorToken::Green, kSymbol,
            version.value_or(tr("認証済み")), ColorToken::SecondaryText);
        return;
    case ConnectorAuthStatus::Kind::inProgress:
        // The in-progress dot is drawn at side 6 instead of kSymbol.
        display(QStringLiteral("circle.fill"), ColorToken::Orange, 6, tr("ターミナルで認証..."),
            ColorToken::Orange);
        return;
    case ConnectorAuthStatus::Kind::error:
        // status cannot be empty here, because an empty status maps to notAuthenticated above.
        display(QStringLiteral("exclamationmark.triangle"), ColorToken::Red, kSymbol, status->message(),
            ColorToken::Red);
        return;
    case ConnectorAuthStatus::Kind::notAuthenticated:
        display(
            QStringLiteral("lock.fill"), ColorToken::Orange, kSymbol, tr("認証が必要"), ColorToken::Orange);
        return;
    }
}

void ConnectorStatusArea::showSignInBadge(const std::optional<ConnectorAuthStatus> &status)
{
    // A label: symbol and text in the badge's one colour. No status yet reads as not signed in.
    const ConnectorAuthStatus::Kind kind
        = status ? status->kind() : ConnectorAuthStatus::Kind::notAuthenticated;
    switch (kind) {
    case ConnectorAuthStatus::Kind::authenticated:
        display(QStringLiteral("checkmark.circle.fill"), ColorToken::Green, kSymbol, tr("認証済み"),
            ColorToken::Green);
        return;
    case ConnectorAuthStatus::Kind::inProgress:
        display(QStringLiteral("terminal"), ColorToken::Orange, kSymbol, tr("認証中..."), ColorToken::Orange);
        return;
    case ConnectorAuthStatus::Kind::error:
        display(QStringLiteral("exclamationmark.triangle"), ColorToken::Red, kSymbol, status->message(),
            ColorToken::Red);
        return;
    case ConnectorAuthStatus::Kind::notAuthenticated:
        display(QStringLiteral("lock.fill"), ColorToken::Orange, kSymbol, tr("未認証"), ColorToken::Orange);
        return;
    }
}

// isVisibleTo(this) judges visibility relative to this widget, so the answer holds even while the
// area itself is hidden or not yet shown.
QString ConnectorStatusArea::symbolName() const
{
    return m_symbol->isVisibleTo(this) ? m_symbol->symbol() : QString();
}

QString ConnectorStatusArea::text() const
{
    return m_text->isVisibleTo(this) ? m_text->text() : QString();
}

QString ConnectorStatusArea::detail() const
{
    return m_detail->isVisibleTo(this) ? m_detail->text() : QString();
}

bool ConnectorStatusArea::isBusy() const
{
    return m_busy->isVisibleTo(this);
}
