#pragma once

#include "model/AgentAvatar.h"

#include <QWidget>

// An agent's avatar: for now a circle in the avatar's background colour (the full drawing of
// presets and custom pictures replaces this widget under the same name and constructor).
class AvatarView : public QWidget
{
    Q_OBJECT

public:
    AvatarView(AgentAvatar avatar, int size, QWidget *parent = nullptr);

    const AgentAvatar &avatar() const { return m_avatar; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AgentAvatar m_avatar;
};
