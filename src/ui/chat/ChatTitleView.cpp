/*
 * Shows a session title as a label and swaps in a line edit to rename it, both pages of one
 * stacked widget that share m_title. A double click on the label calls startEdit, which copies
 * m_title into the field. Return reaches commitEdit, and Escape, caught by the event filter,
 * reaches cancelEdit; both switch back to the label. The label shows m_title cut to the widget's
 * width, and that is redone on each setTitle and each resize.
 */
#include "ui/chat/ChatTitleView.h"

#include "common/Text.h"
#include "ui/chat/ChatStyle.h"
#include "ui/common/DoubleClickFilter.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>

ChatTitleView::ChatTitleView(QWidget *parent)
    : QStackedWidget(parent)
{
    const QFont headline = ChatStyle::font(13, QFont::DemiBold);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("chatTitle"));
    m_label->setFont(headline);
    m_label->setTextFormat(Qt::PlainText);
    // Ignored width: the label's text never sets the header's width, and updateLabel fits the text
    // to whatever width the label gets.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    new DoubleClickFilter(m_label, [this] { startEdit(); });

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("chatTitleField"));
    m_field->setFont(headline);
    m_field->setPlaceholderText(QString());
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::returnPressed, this, &ChatTitleView::commitEdit);

    addWidget(m_label);
    addWidget(m_field);
    setCurrentWidget(m_label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ChatTitleView::setTitle(const QString &title)
{
    m_title = title;
    updateLabel();
}

void ChatTitleView::updateLabel()
{
    const QString shown = m_label->fontMetrics().elidedText(m_title, Qt::ElideRight, qMax(0, width()));
    m_label->setText(shown);
    m_label->setToolTip(shown == m_title ? QString() : m_title);
}

void ChatTitleView::resizeEvent(QResizeEvent *event)
{
    QStackedWidget::resizeEvent(event);
    updateLabel();
}

bool ChatTitleView::isEditing() const
{
    return currentWidget() == m_field;
}

void ChatTitleView::startEdit()
{
    m_field->setText(m_title);
    setCurrentWidget(m_field);
    m_field->selectAll();
    m_field->setFocus(Qt::OtherFocusReason);
}

void ChatTitleView::commitEdit()
{
    // With no edit under way there is nothing to commit, so no signal goes out.
    if (!isEditing())
        return;
    const QString title = Text::trimmed(m_field->text());
    setCurrentWidget(m_label);
    // The label is already back even when nothing is emitted; a title of only blanks trims to
    // empty and is dropped.
    if (title.isEmpty() || title == m_title)
        return;
    Q_EMIT committed(title);
}

void ChatTitleView::cancelEdit()
{
    setCurrentWidget(m_label);
}

bool ChatTitleView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        cancelEdit();
        // Consumed here, so the line edit never handles the Escape itself.
        return true;
    }
    return QStackedWidget::eventFilter(watched, event);
}
