#pragma once

#include "model/AgentAvatar.h"

#include <QList>
#include <QWidget>

// Avatars side by side, each `size` pixels with a 2-pixel ring in the window colour, each one
// overlapping the one before by 6 pixels (the session screen's participants).
class OnboardingAvatarStack : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRing = 2;
    static constexpr int kOverlap = 6;

    OnboardingAvatarStack(QList<AgentAvatar> avatars, int size, QWidget *parent = nullptr);

    const QList<AgentAvatar> &avatars() const { return m_avatars; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<AgentAvatar> m_avatars;
    int m_size;
};
