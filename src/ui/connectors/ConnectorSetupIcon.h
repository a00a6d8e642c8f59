#pragma once

#include "ui/agents/ConnectorIconView.h"
#include "ui/common/ThemeColors.h"

// A connector or provider icon of the set-up screens: an asset in its own colours, or a
// symbol in a token colour that follows theme switches.
class ConnectorSetupIcon : public ConnectorIconView
{
    Q_OBJECT

public:
    ConnectorSetupIcon(ConnectorIconResource resource, int size, ColorToken tone, QWidget *parent = nullptr);

    ColorToken tone() const { return m_tone; }

protected:
    void changeEvent(QEvent *event) override;
    // A symbol fills most of the frame, as text of the row's size would; assets draw as usual.
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTone();

    ColorToken m_tone;
};
