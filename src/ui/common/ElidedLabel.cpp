#include "ui/common/ElidedLabel.h"

#include "ui/common/TextMetrics.h"

#include <QEvent>

namespace {

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

ElidedLabel::ElidedLabel(const QString &text, Qt::TextElideMode mode, QWidget *parent)
    : QLabel(parent)
    , m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString &text)
{
    m_fullText = text;
    refresh();
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const
{
    // Rounded up: a width a fraction short of the text's advance elided a short name ("extra"
    // as "ext…") with room to spare.
    const QMargins margins = contentsMargins();
    return {
        TextMetrics::advance(oneLine(m_fullText), font()) + margins.left() + margins.right() + 2 * margin(),
        QLabel::sizeHint().height()};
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
    if (event->type() == QEvent::FontChange) {
        refresh();
        updateGeometry();
    }
}

void ElidedLabel::refresh()
{
    const QString whole = oneLine(m_fullText);
    // Until a layout has given it a width, it holds the whole text.
    const QString shown = testAttribute(Qt::WA_Resized)
        ? fontMetrics().elidedText(whole, m_mode, std::max(0, contentsRect().width() - 2 * margin()))
        : whole;
    setText(shown);
    setToolTip(shown == whole ? QString() : m_fullText);
}
