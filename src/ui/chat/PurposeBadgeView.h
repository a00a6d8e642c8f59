#pragma once

#include "model/SessionPurpose.h"

#include <QWidget>

class QLabel;

// The session's purpose in the chat header: its symbol and name in the secondary colour on a
// faint capsule.
class PurposeBadgeView : public QWidget
{
    Q_OBJECT

public:
    explicit PurposeBadgeView(SessionPurpose purpose, QWidget *parent = nullptr);

    void setPurpose(SessionPurpose purpose);
    SessionPurpose purpose() const { return m_purpose; }
    QLabel *textLabel() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    SessionPurpose m_purpose;
    QLabel *m_icon = nullptr;
    QLabel *m_text = nullptr;
};
