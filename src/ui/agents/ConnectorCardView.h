#pragma once

#include "model/Connector.h"

#include <QWidget>

class CapsuleLabel;
class ConnectorIconView;
class QLabel;

// One connector in the sidebar's connectors tab: its icon, display name, a blue "CLI" or green
// "API" badge and, when known, its version.
class ConnectorCardView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kIconSize = 28;

    explicit ConnectorCardView(const Connector &connector, QWidget *parent = nullptr);

    const Connector &connector() const { return m_connector; }
    ConnectorIconView *iconView() const { return m_icon; }
    QLabel *nameLabel() const { return m_name; }
    CapsuleLabel *typeBadge() const { return m_badge; }
    // Null when the connector has no version.
    QLabel *versionLabel() const { return m_version; }

    // On a selected row the texts take the selection's text colour.
    void setHighlighted(bool highlighted);

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    bool m_highlighted = false;
    Connector m_connector;
    ConnectorIconView *m_icon = nullptr;
    QLabel *m_name = nullptr;
    CapsuleLabel *m_badge = nullptr;
    QLabel *m_version = nullptr;
};
