#pragma once

#include <QEasingCurve>
#include <QWidget>

class QVariantAnimation;

// One line of text. At rest a text wider than the widget is cut with "…". While hovering, it
// scrolls left once at its natural width, 30 pixels a second, after 0.3 seconds, until its end is
// visible, and stays there; leaving brings it back to its start within 0.2 seconds. A text that
// fits never moves. The line is tall enough for every script it holds (Japanese included).
class MarqueeLabel : public QWidget
{
    Q_OBJECT

public:
    // The height at least; taller when the text's fonts need it.
    static constexpr int kHeight = 16;
    static constexpr int kPixelsPerSecond = 30;
    static constexpr int kStartDelayMs = 300;
    static constexpr int kReturnMs = 200;

    explicit MarqueeLabel(const QString &text, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    // What is drawn now: the whole text while it is moved off its start, else the text cut to
    // the width with "…".
    QString shownText() const;
    void setTextColor(const QColor &colour);

    // The text's natural one-line width and the width available to it.
    int textWidth() const;
    int containerWidth() const { return width(); }
    bool overflows() const { return containerWidth() < textWidth(); }

    qreal offset() const { return m_offset; }
    void setHovering(bool hovering);
    bool isHovering() const { return m_hovering; }
    // The running offset animation (its end value and duration), for inspection.
    QVariantAnimation *animation() const { return m_animation; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void animateTo(qreal target, int durationMs, int delayMs, QEasingCurve::Type curve);
    bool isScrolling() const;

    QString m_text;
    QColor m_color;
    qreal m_offset = 0;
    bool m_hovering = false;
    QVariantAnimation *m_animation = nullptr;
};
