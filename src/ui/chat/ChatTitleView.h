#pragma once

#include <QStackedWidget>

class QLabel;
class QLineEdit;

// The session title in the chat header, edited in place: a double click on the text opens a
// field holding the stored title; Return commits, Escape leaves the stored title untouched.
class ChatTitleView : public QStackedWidget
{
    Q_OBJECT

public:
    explicit ChatTitleView(QWidget *parent = nullptr);

    // The stored title. An edit under way keeps its text.
    void setTitle(const QString &title);
    QString title() const { return m_title; }

    bool isEditing() const;
    QLabel *label() const { return m_label; }
    QLineEdit *field() const { return m_field; }

    // Opens the field with the stored title and the caret in it.
    void startEdit();
    // Leaves editing; `committed` follows when the trimmed text is neither empty nor the stored
    // title.
    void commitEdit();
    // Leaves editing; the field keeps its abandoned text until the next edit starts.
    void cancelEdit();

Q_SIGNALS:
    void committed(const QString &title);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // A title too long for the header is cut with "…" and shown whole as help text, so it never
    // widens the window.
    void updateLabel();

    QString m_title;
    QLabel *m_label = nullptr;
    QLineEdit *m_field = nullptr;
};
