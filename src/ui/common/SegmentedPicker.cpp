/*
 * Builds one checkable QPushButton per (label, tag) option in a gapless row and styles each from
 * theme colours. A click does not change the choice by itself: the handler restores the checked
 * states from m_value and then emits picked, and only setValue moves the check. restyle runs at
 * construction, after each setValue and on scheme or enabled changes, because each style sheet
 * bakes the colours in.
 */
#include "ui/common/SegmentedPicker.h"

#include "ui/common/ThemeColors.h"
#include "ui/common/ViewParts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

SegmentedPicker::SegmentedPicker(const Options &options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (qsizetype i = 0; i < options.size(); ++i) {
        auto *segment = new QPushButton(options.at(i).first, this);
        // The object name carries the tag: tag "dark" gives "segment-dark".
        segment->setObjectName(QStringLiteral("segment-") + options.at(i).second);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        // Tab focus only, so clicking a segment does not take the keyboard focus.
        segment->setFocusPolicy(Qt::TabFocus);
        const QString tag = options.at(i).second;
        connect(segment, &QPushButton::clicked, this, [this, tag] {
            // Re-checking from m_value undoes the toggle that a checkable button makes on its own
            // when clicked.
            setValue(m_value); // the owner decides; until then the old choice stays shown
            Q_EMIT picked(tag);
        });
        m_segments.append(segment);
        row->addWidget(segment, 1);
    }
    restyle();
}

void SegmentedPicker::setValue(const QString &tag)
{
    m_value = tag;
    for (qsizetype i = 0; i < m_segments.size(); ++i)
        m_segments.at(i)->setChecked(m_options.at(i).second == tag);
    restyle();
}

QString SegmentedPicker::value() const
{
    return m_value;
}

void SegmentedPicker::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (ThemeColors::isSchemeChange(this, event) || event->type() == QEvent::EnabledChange)
        restyle();
}

void SegmentedPicker::restyle()
{
    const QColor border = ThemeColors::current(ColorToken::Separator);
    const QColor accent = ThemeColors::current(ColorToken::Accent);
    const QColor onAccent = ThemeColors::current(ColorToken::OnAccent);
    const QColor control = ThemeColors::current(ColorToken::Control);
    const QColor text = ThemeColors::current(isEnabled() ? ColorToken::Text : ColorToken::TertiaryText);
    // With no options last is -1 and the loop below never runs.
    const qsizetype last = m_segments.size() - 1;
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        const bool chosen = m_segments.at(i)->isChecked();
        // Only the outer corners are rounded: a lone segment gets all four, the first its left
        // pair, the last its right pair, and middle ones none.
        const QString radius = i == 0 && i == last ? QStringLiteral("border-radius: 5px;")
            : i == 0    ? QStringLiteral("border-top-left-radius: 5px; border-bottom-left-radius: 5px;")
            : i == last ? QStringLiteral("border-top-right-radius: 5px; border-bottom-right-radius: 5px;")
                        : QString();
        QColor background = chosen ? accent : control;
        // A chosen segment of a disabled picker keeps the accent at half alpha, so the choice
        // still shows.
        if (chosen && !isEnabled())
            background.setAlphaF(0.5);
        // A left margin of -1 on every segment after the first overlaps neighbouring 1 px borders,
        // so each shared edge draws as one line.
        m_segments.at(i)->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                           "%4 padding: 3px 10px; margin-left: %5px; }")
                .arg(ViewParts::styleColor(background), ViewParts::styleColor(chosen ? onAccent : text),
                    ViewParts::styleColor(border), radius,
                    i == 0 ? QStringLiteral("0") : QStringLiteral("-1")));
        // The palette carries the drawn colours too (set after the style sheet, which would
        // replace them), for whatever reads a button's colours.
        QPalette palette = m_segments.at(i)->palette();
        palette.setColor(QPalette::Button, background);
        palette.setColor(QPalette::ButtonText, chosen ? onAccent : text);
        m_segments.at(i)->setPalette(palette);
    }
}
