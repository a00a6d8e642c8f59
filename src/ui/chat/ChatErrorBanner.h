#pragma once

#include <QWidget>

class ChatViewModel;
class QLabel;
class QPushButton;

// The chat view model's last failure under the message list, shown exactly while one is stored;
// "Dismiss" clears it, which hides the banner.
class ChatErrorBanner : public QWidget
{
    Q_OBJECT

public:
    explicit ChatErrorBanner(ChatViewModel &chat, QWidget *parent = nullptr);

    QLabel *textLabel() const { return m_text; }
    QPushButton *dismissButton() const { return m_dismiss; }

private:
    void updateState();

    ChatViewModel &m_chat;
    QLabel *m_text = nullptr;
    QPushButton *m_dismiss = nullptr;
};
