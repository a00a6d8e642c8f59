#pragma once

#include "ui/common/ThemeColors.h"

#include <QAbstractButton>

#include <optional>

// A rounded rectangle that lays its children out on a fill of a token colour at an opacity,
// optionally outlined, read from the current scheme when it paints (a theme switch recolours
// it). An interactive card takes a click over its whole face, gaps and labels included, and
// takes the focus with Tab; a plain one is only a background. Never a default button.
class OnboardingCard : public QAbstractButton
{
    Q_OBJECT

public:
    struct Look
    {
        ColorToken fill = ColorToken::SecondaryText;
        qreal fillOpacity = 0.06;
        std::optional<ColorToken> border;
        qreal borderOpacity = 1.0;
        qreal radius = 8;
    };

    explicit OnboardingCard(Look look, bool interactive, QWidget *parent = nullptr);

    const Look &look() const { return m_look; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // A plain card lets presses through to what lies under it.
    bool hitButton(const QPoint &position) const override;

private:
    Look m_look;
    bool m_interactive;
};
