#pragma once

#include "model/Agent.h"
#include "ui/common/ThemeColors.h"

#include <QList>
#include <QWidget>

#include <utility>

class QLabel;
class AvatarView;

// One agent in the sidebar's list: avatar (dimmed with a moon badge while on vacation), name,
// the connector's display name, the facilitator star, the vacation tag and the persona's name.
class AgentCardView : public QWidget
{
    Q_OBJECT

public:
    explicit AgentCardView(const Agent &agent, QWidget *parent = nullptr);

    const Agent &agent() const { return m_agent; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *connectorLabel() const { return m_connector; }
    // Null when not shown.
    QLabel *vacationTag() const { return m_vacation; }
    QLabel *facilitatorStar() const { return m_star; }
    QLabel *personaLabel() const { return m_persona; }
    QLabel *moonBadge() const { return m_moon; }
    AvatarView *avatarView() const { return m_avatar; }

    // On a selected row the texts take the selection's text colour.
    void setHighlighted(bool highlighted);

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    QLabel *textLabel(const QString &text, int pixelSize, ColorToken token, bool medium, QWidget *parent);
    QLabel *cutLabel(const QString &text, int pixelSize, ColorToken token, bool medium, QWidget *parent);

    QList<std::pair<QLabel *, ColorToken>> m_tokens;
    bool m_highlighted = false;
    Agent m_agent;
    AvatarView *m_avatar = nullptr;
    QLabel *m_moon = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_connector = nullptr;
    QLabel *m_star = nullptr;
    QLabel *m_vacation = nullptr;
    QLabel *m_persona = nullptr;
};
