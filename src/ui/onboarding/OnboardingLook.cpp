/*
 * Small factories the onboarding pages share: token-coloured labels, centred placement and symbol
 * buttons, each widget created with the given parent.
 */
#include "ui/onboarding/OnboardingLook.h"

#include "ui/common/Icons.h"
#include "ui/common/ToneLabel.h"

#include <QBoxLayout>
#include <QPushButton>

namespace OnboardingLook {

ToneLabel *label(const QString &text, ColorToken token, int pixelSize, QFont::Weight weight, QWidget *parent)
{
    // ToneLabel takes the size and weight before the colour token, the reverse of this helper's
    // order.
    return new ToneLabel(text, pixelSize, weight, token, parent);
}

ToneLabel *centredLabel(
    const QString &text, ColorToken token, int pixelSize, QFont::Weight weight, QWidget *parent)
{
    // Centring builds on label, adding only word wrap and top, centred alignment.
    ToneLabel *result = label(text, token, pixelSize, weight, parent);
    result->setWordWrap(true);
    result->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return result;
}

void addCentred(QBoxLayout *column, QWidget *widget)
{
    column->addWidget(widget, 0, Qt::AlignHCenter);
}

QPushButton *symbolButton(const QString &text, const QString &symbol, QWidget *parent)
{
    auto *button = new QPushButton(Icons::icon(symbol), text, parent);
    QFont font = button->font();
    font.setPixelSize(kSubheadline);
    button->setFont(font);
    // Neither auto-default nor default, so pressing Return in the sheet doesn't click it.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace OnboardingLook
