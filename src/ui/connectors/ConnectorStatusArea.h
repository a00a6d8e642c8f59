#pragma once

#include "model/ConnectorAuthStatus.h"
#include "ui/common/ThemeColors.h"
#include "ui/connectors/ConnectorSetupViewModel.h"

#include <QWidget>

#include <optional>

class ActivityIndicator;
class SymbolView;
class ToneLabel;

// The state of one detected connector, beside its name in a row: "検出中...", "未検出", a found
// tool's version or a server's model count, an old tool's required version, or, for a tool
// that needs a sign-in, its sign-in state. Holds nothing of its own; the row hands it the row,
// whether the command needs a sign-in and the command's sign-in state.
class ConnectorStatusArea : public QWidget
{
    Q_OBJECT

public:
    // The set-up sheet's list and the settings window's connectors tab word two states apart:
    // the sheet says "認証が必要" / "ターミナルで認証..." and shows a signed-in tool's version,
    // and puts an old tool's requirement ("v2.0.0 以上が必要") under its version; the tab shows
    // a badge ("未認証", "認証中...", "認証済み") and the requirement ("v2.0.0以上") beside it.
    enum class Wording { setupSheet, settingsTab };

    explicit ConnectorStatusArea(QWidget *parent = nullptr, Wording wording = Wording::setupSheet);

    void setState(const ConnectorSetupViewModel::ConnectorRow &row, bool needsSignIn,
        const std::optional<ConnectorAuthStatus> &status);

    // What a person reads: the symbol's name (empty when none or the spinner shows) and the
    // text lines, for tests.
    QString symbolName() const;
    QString text() const;
    QString detail() const;
    bool isBusy() const;

private:
    void display(const QString &symbol, ColorToken symbolTone, int symbolSide, const QString &text,
        ColorToken textTone, const QString &detail = {});
    void showSignIn(const std::optional<QString> &version, const std::optional<ConnectorAuthStatus> &status);
    void showSignInBadge(const std::optional<ConnectorAuthStatus> &status);

    Wording m_wording;

    ActivityIndicator *m_busy = nullptr;
    SymbolView *m_symbol = nullptr;
    ToneLabel *m_text = nullptr;
    ToneLabel *m_detail = nullptr;
};
