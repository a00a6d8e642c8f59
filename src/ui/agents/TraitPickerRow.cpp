/*
 * Builds one right-aligned caption and a row of checkable tool buttons, one per value name, and
 * keeps the selection in m_selected rather than in the buttons. A tap goes through tap, which
 * turns the selection on or off, resyncs every button through setSelectedIndex and then emits
 * selectionEdited. Calling setSelectedIndex from outside changes what is shown without any signal.
 * restyle sets the caption colour and the buttons' style sheet, and runs again on a colour-scheme
 * change.
 */
#include "ui/agents/TraitPickerRow.h"

#include "ui/common/ThemeColors.h"
#include "ui/common/ViewParts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

TraitPickerRow::TraitPickerRow(const QString &label, const QStringList &valueNames, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_caption = new QLabel(label, this);
    m_caption->setObjectName(QStringLiteral("traitCaption"));
    m_caption->setFixedWidth(kCaptionWidth);
    m_caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont caption = m_caption->font();
    caption.setPixelSize(11);
    m_caption->setFont(caption);
    row->addWidget(m_caption);

    auto *values = new QHBoxLayout;
    values->setSpacing(4);
    for (int i = 0; i < valueNames.size(); ++i) {
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("traitValue"));
        // Value names are data, shown as they are.
        button->setText(valueNames.at(i));
        button->setCheckable(true);
        button->setAutoRaise(true);
        QFont font = button->font();
        font.setPixelSize(10);
        button->setFont(font);
        // Each button captures its index, so a tap reports its position in valueNames.
        connect(button, &QToolButton::clicked, this, [this, i] { tap(i); });
        values->addWidget(button);
        m_buttons << button;
    }
    row->addLayout(values);
    row->addStretch(1);
    restyle();
}

void TraitPickerRow::setSelectedIndex(std::optional<int> index)
{
    // An index outside the buttons is treated as none: with 7 buttons, both 7 and -1 clear the
    // row.
    if (index && (*index < 0 || *index >= m_buttons.size()))
        index.reset();
    m_selected = index;
    // An empty m_selected compares unequal to every i, so in that case no button stays checked.
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setChecked(m_selected == i);
}

void TraitPickerRow::tap(int index)
{
    // Tapping the selected value clears it, and tapping any other value selects that one. With 2
    // selected, a tap on 2 gives none and a tap on 4 gives 4.
    const std::optional<int> next = m_selected == index ? std::nullopt : std::optional<int>(index);
    // The buttons toggle themselves on a click; the row's own rule decides what stays checked.
    setSelectedIndex(next);
    // Emitted only after the buttons are synced, so a listener that sets the same index back
    // changes nothing visible.
    Q_EMIT selectionEdited(next);
}

void TraitPickerRow::changeEvent(QEvent *event)
{
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
    QWidget::changeEvent(event);
}

void TraitPickerRow::restyle()
{
    QPalette palette = m_caption->palette();
    palette.setColor(QPalette::WindowText, ThemeColors::current(ColorToken::SecondaryText));
    m_caption->setPalette(palette);
    const QColor accent = ThemeColors::current(ColorToken::Accent);
    const QColor secondary = ThemeColors::current(ColorToken::SecondaryText);
    const QColor text = ThemeColors::current(ColorToken::Text);
    // The style sheet sits on the row and targets the traitValue buttons. In the checked state the
    // faint border is swapped for an accent border and an accent fill.
    setStyleSheet(QStringLiteral("QToolButton#traitValue { padding: 3px 6px; border-radius: 4px;"
                                 " border: 1px solid %1; background: transparent; color: %2; }"
                                 "QToolButton#traitValue:checked { border-color: %3; background: %4; }")
                      .arg(ViewParts::styleColor(secondary, 0.3), text.name(), accent.name(),
                          ViewParts::styleColor(accent, 0.2)));
}
