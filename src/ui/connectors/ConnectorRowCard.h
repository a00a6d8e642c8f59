#pragma once

#include "ui/common/RoundedPanel.h"
#include "ui/connectors/ConnectorSetupViewModel.h"
#include "ui/connectors/ConnectorStatusArea.h"

#include <QString>

class ConnectorSetupIcon;
class QPushButton;
class ToggleSwitch;
class ToneLabel;

// One detected connector in a list: its icon, its name, its state, the sign-in button of a
// tool that needs one and, when found, its switch. Dimmed when the tool is missing or too old.
// Reports the user's choices; the view model decides and the row is set again.
// In the set-up sheet it is a card with its name in a fixed column; in the settings window's
// connectors tab it is a plain row of a grouped section (the section draws the panel), its
// state pushed to the trailing edge and worded as that tab words it.
class ConnectorRowCard : public RoundedPanel
{
    Q_OBJECT

public:
    explicit ConnectorRowCard(const ConnectorSetupViewModel::ConnectorRow &row, QWidget *parent = nullptr,
        ConnectorStatusArea::Wording wording = ConnectorStatusArea::Wording::setupSheet);

    // Shows `row` with the sign-in state of its command (none when unknown).
    void setRow(
        const ConnectorSetupViewModel::ConnectorRow &row, const std::optional<ConnectorAuthStatus> &status);

    const QString &rowId() const { return m_id; }
    ConnectorStatusArea *statusArea() const { return m_status; }
    QPushButton *signInButton() const { return m_signIn; }
    ToggleSwitch *enableSwitch() const { return m_switch; }
    bool isDimmed() const { return m_dimmed; }

Q_SIGNALS:
    void signInRequested(const QString &id);
    void toggleRequested(const QString &id);

private:
    QString m_id;
    ConnectorSetupIcon *m_icon = nullptr;
    ToneLabel *m_name = nullptr;
    ConnectorStatusArea *m_status = nullptr;
    QPushButton *m_signIn = nullptr;
    ToggleSwitch *m_switch = nullptr;
    bool m_dimmed = false;
};
