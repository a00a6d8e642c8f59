#include "ui/common/ElidedLabel.h"

#include <QEvent>

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString &text)
{
    m_fullText = text;
    refresh();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        refresh();
}

void ElidedLabel::refresh()
{
    const QString oneLine = QString(m_fullText).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Until a layout has given it a width, it holds the whole text.
    const QString shown = testAttribute(Qt::WA_Resized)
        ? fontMetrics().elidedText(oneLine, Qt::ElideRight, std::max(0, width()))
        : oneLine;
    setText(shown);
    setToolTip(shown == oneLine ? QString() : m_fullText);
}
