#pragma once

#include <QWidget>

class ChatViewModel;
class QLabel;
class QLineEdit;
class QToolButton;

// The message search row above the list: the field searches the shown session on every change
// of its text, Return and the chevrons step through the hits (wrapping, as the view model does),
// and the close button or Escape asks the chat screen to close the bar. The field always shows
// the view model's query, so clearing the search from elsewhere empties it.
class ChatSearchBar : public QWidget
{
    Q_OBJECT

public:
    explicit ChatSearchBar(ChatViewModel &chat, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    // "2/7" while hits exist, "該当なし" without; hidden while no search is active.
    QLabel *countLabel() const { return m_count; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QToolButton *closeButton() const { return m_close; }

    // Puts the caret in the field (the bar takes the focus whenever it is shown).
    void focusField();

Q_SIGNALS:
    // The close button or Escape: the owner hides the bar and ends the search.
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateState();

    ChatViewModel &m_chat;
    QLineEdit *m_field = nullptr;
    QLabel *m_count = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_close = nullptr;
};
