#pragma once

#include "model/Agent.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;

// The row of an agent preparing a reply: avatar (a grey circle without an agent), name, and a
// speech bubble with three dots pulsing in a wave from the moment the row is first shown.
class ThinkingBubbleView : public QWidget
{
    Q_OBJECT

public:
    ThinkingBubbleView(QString agentName, std::optional<Agent> agent, QWidget *parent = nullptr);

    bool isAnimating() const { return m_animating; }
    QLabel *nameLabel() const { return m_name; }
    QWidget *avatarWidget() const { return m_avatar; }

    // The opacity of dot `index` (0 to 2) `elapsedMs` after the animation started: 0.3 before
    // the dot's start (index × 200 ms), then easing to 1 and back over 600 ms each way.
    static qreal dotOpacity(int index, qint64 elapsedMs);

protected:
    void showEvent(QShowEvent *event) override;

private:
    friend class ThinkingDots;

    QString m_agentName;
    bool m_animating = false;
    QElapsedTimer m_clock;
    QTimer m_frames;
    QLabel *m_name = nullptr;
    QWidget *m_avatar = nullptr;
    QWidget *m_bubble = nullptr;
};
