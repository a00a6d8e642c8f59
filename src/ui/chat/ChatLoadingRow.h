#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

// The row under the messages while the chat works with nobody shown as thinking or typing: a
// small spinning indicator and "Thinking...". It turns only while it is on screen.
class ChatLoadingRow : public QWidget
{
    Q_OBJECT

public:
    explicit ChatLoadingRow(QWidget *parent = nullptr);

    QLabel *textLabel() const { return m_text; }
    bool isSpinning() const { return m_frames.isActive(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend class LoadingSpinner;

    QLabel *m_text = nullptr;
    QWidget *m_spinner = nullptr;
    QTimer m_frames;
    int m_angle = 0;
};
