/*
 * Builds a one-row widget of title, help button, stretch and a right-aligned value label that
 * starts hidden. setValue shows the value only when one is given. restyle, run at construction and
 * on palette or font changes, gives the value a fixed-width font at the widget's own size and the
 * theme's text colours.
 */
#include "ui/common/LabelWithHelp.h"

#include "ui/common/ThemeColors.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>

LabelWithHelp::LabelWithHelp(
    const QString &title, const QString &help, const HelpButton::Look &look, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("label"));
    m_title->setTextFormat(Qt::PlainText);
    row->addWidget(m_title);
    m_help = new HelpButton(help, look, this);
    row->addWidget(m_help);
    // The stretch between the help button and the value pushes the value to the trailing edge.
    row->addStretch(1);
    m_value = new QLabel(this);
    m_value->setObjectName(QStringLiteral("value"));
    m_value->setTextFormat(Qt::PlainText);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_value->hide();
    row->addWidget(m_value);
    restyle();
}

QString LabelWithHelp::title() const
{
    return m_title->text();
}

void LabelWithHelp::setValue(const std::optional<QString> &value)
{
    // An empty optional clears the text and hides the label, so valueText then returns an empty
    // string.
    m_value->setText(value.value_or(QString()));
    m_value->setVisible(value.has_value());
}

QString LabelWithHelp::valueText() const
{
    return m_value->text();
}

void LabelWithHelp::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        restyle();
}

void LabelWithHelp::restyle()
{
    // Monospaced digits keep the value from jittering as it changes width.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The widget's size is copied in whichever unit it was set in: pixelSize() is -1 for a font
    // sized in points, so the else branch takes pointSizeF instead.
    if (font().pixelSize() > 0)
        digits.setPixelSize(font().pixelSize());
    else
        digits.setPointSizeF(font().pointSizeF());
    // Font and palette are set only when they differ, sparing a relayout and repaint on each
    // change event that changes nothing.
    if (m_value->font() != digits)
        m_value->setFont(digits);
    // The value is the setting itself, read as plainly as its title; grey belongs to a disabled
    // row only (secondary text beside the title's own colour reads as disabled).
    QPalette palette = m_value->palette();
    const QColor text = ThemeColors::current(ColorToken::Text);
    const QColor disabled = ThemeColors::current(ColorToken::TertiaryText);
    if (palette.color(QPalette::Active, QPalette::WindowText) != text
        || palette.color(QPalette::Disabled, QPalette::WindowText) != disabled) {
        palette.setColor(QPalette::Active, QPalette::WindowText, text);
        // Inactive gets the same colour as Active, so the value keeps its colour when the window
        // loses focus.
        palette.setColor(QPalette::Inactive, QPalette::WindowText, text);
        palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
        m_value->setPalette(palette);
    }
}
