#pragma once

#include <QWidget>

// The surface behind a message's content: the user's rounded blue rectangle, or other members'
// speech bubble with its tail on the left, tinted (and outlined in the accent when the message
// addresses the user).
class BubbleBackground : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { User, Other, OtherMentioningUser };

    explicit BubbleBackground(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
};
