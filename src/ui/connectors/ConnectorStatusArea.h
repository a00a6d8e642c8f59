#pragma once

#include "model/ConnectorAuthStatus.h"
#include "ui/common/ThemeColors.h"
#include "ui/connectors/ConnectorSetupViewModel.h"

#include <QWidget>

#include <optional>

class BusyIndicator;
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
    explicit ConnectorStatusArea(QWidget *parent = nullptr);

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

    BusyIndicator *m_busy = nullptr;
    SymbolView *m_symbol = nullptr;
    ToneLabel *m_text = nullptr;
    ToneLabel *m_detail = nullptr;
};
