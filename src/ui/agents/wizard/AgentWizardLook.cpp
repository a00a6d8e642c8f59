/*
 * Builds the shared title and caption labels and styles wrapped labels and prominent buttons for
 * the agent creation wizard's steps, on top of ViewParts and WizardLook. setProminent reads the
 * theme colours at the moment it is called, so a step must call it again after a scheme change to
 * pick up the new accent.
 */
#include "ui/agents/wizard/AgentWizardLook.h"

#include "ui/common/ViewParts.h"
#include "ui/sessions/WizardLook.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

namespace AgentWizardLook {

QLabel *title(QWidget *parent)
{
    // The title starts with no text; each step sets it afterwards, and the persona step sets it
    // again whenever the agent's name changes.
    QLabel *label = ViewParts::label(QString(), kTitle2, QFont::Bold, ColorToken::Text, parent);
    label->setObjectName(QStringLiteral("stepTitle"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QLabel *caption(const QString &text, QWidget *parent)
{
    return ViewParts::label(text, kCaption, QFont::Normal, ColorToken::SecondaryText, parent);
}

void fitWrapped(QLabel *label, int maxWidth)
{
    const QFontMetrics metrics(label->font());
    int widest = 0;
    // Each hard line is measured on its own, and the widest one sets the width: lines of 120 px
    // and 200 px give 200 px plus margins.
    for (const QString &line : label->text().split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    const QMargins margins = label->contentsMargins();
    const int width = qMin(maxWidth, widest + margins.left() + margins.right() + 2 * label->margin() + 2);
    // The height comes from heightForWidth at exactly the chosen width, so the fixed height
    // matches the number of wrapped lines.
    label->setFixedSize(width, label->heightForWidth(width));
}

void setProminent(QPushButton *button, bool prominent)
{
    // The dynamic property only records the state so it can be read back; the style sheet below is
    // what changes the look.
    button->setProperty("prominent", prominent);
    // When not prominent, the style sheet is cleared, which returns the button to its default
    // style. When disabled, a prominent button uses the accent at 35% and its text at 70%.
    button->setStyleSheet(prominent
            ? QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 5px;"
                             " padding: 4px 14px; }"
                             "QPushButton:disabled { background: %3; color: %4; }")
                  .arg(WizardLook::css(ThemeColors::current(ColorToken::Accent)),
                      WizardLook::css(ThemeColors::current(ColorToken::OnAccent)),
                      WizardLook::css(WizardLook::color(ColorToken::Accent, 0.35)),
                      WizardLook::css(WizardLook::color(ColorToken::OnAccent, 0.7)))
            : QString());
}

} // namespace AgentWizardLook
