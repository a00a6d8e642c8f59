#pragma once

#include <QWidget>

// The row under the messages while the chat works with nobody shown as thinking or typing: a
// small spinning indicator and "Thinking...". It turns only while it is on screen.
class ChatLoadingRow : public QWidget
{
    Q_OBJECT

public:
    explicit ChatLoadingRow(QWidget *parent = nullptr);
};
