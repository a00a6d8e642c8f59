#pragma once

#include "model/Agent.h"

#include <QWidget>

// One agent the user can bring into the conversation: avatar, name, connector and a chevron,
// tinted while the pointer is over it. A click anywhere on it taps it.
class AgentAddRow : public QWidget
{
    Q_OBJECT

public:
    explicit AgentAddRow(Agent agent, QWidget *parent = nullptr);

    const Agent &agent() const { return m_agent; }
    bool isHovered() const { return m_hovered; }

Q_SIGNALS:
    void tapped();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHovered(bool hovered);

    Agent m_agent;
    bool m_hovered = false;
    bool m_pressed = false;
};
