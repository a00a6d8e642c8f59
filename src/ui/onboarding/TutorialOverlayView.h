#pragma once

#include "app/TutorialTarget.h"
#include "ui/onboarding/HandDrawnArrow.h"

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QPushButton;
class QVariantAnimation;

// The coach marks of one tour step, filling the main window's tutorial layer: a veil with a
// rounded hole around the step's target, a speech bubble with the step's hint and an arrow at
// the target, and a bar with "スキップ", the page dots and "次へ" ("はじめる！" on the last step)
// at the bottom, or at the top while the hole lies under the bottom one. The veil takes every mouse event
// outside the bar's buttons, the hole included, so nothing beneath can be used during the tour; Tab stays
// between the two buttons. The owner keeps the step and the target rectangles (in this widget's coordinates)
// and hands in changes; the view shows them and calls `onNext` (the bubble or the forward button) or
// `onSkip`. A target without a rectangle leaves the veil whole and shows no bubble or arrow.
class TutorialOverlayView : public QWidget
{
    Q_OBJECT

public:
    using Action = std::function<void()>;

    static constexpr int kBubbleMoveMs = 350;

    TutorialOverlayView(int step, QHash<TutorialTarget, QRect> targets, Action onNext, Action onSkip,
        QWidget *parent = nullptr);
    ~TutorialOverlayView() override;

    // Another step or moved targets. On a step change the bubble glides to its new place (when
    // animated and shown); the hole and the arrow take theirs at once.
    void setStep(int step, const QHash<TutorialTarget, QRect> &targets);
    // The bubble's glide; on by default, off for tests.
    void setAnimated(bool animated);

    int step() const { return m_step; }
    // What is drawn now, in this widget's coordinates; none while the step's target has no
    // rectangle. The bubble is where it is drawn, also in the middle of a glide, and always
    // within this widget.
    std::optional<QRectF> hole() const;
    std::optional<QRectF> bubbleRect() const;
    std::optional<HandDrawnArrow> arrow() const;
    QString message() const;
    bool isBubbleMoving() const;
    QPushButton *skipButton() const { return m_skip; }
    QPushButton *nextButton() const { return m_next; }
    // Where the page dots are drawn.
    QRect dotsRect() const;
    bool isBarAtTop() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    std::optional<QRectF> targetRect() const;
    QFont bubbleFont() const;
    bool isOnBubble(const QPointF &point) const;
    void refreshBar();
    void placeBar();
    void restyle();
    // Gives the keyboard focus back to where it was before the tour, when the tour holds it.
    void handBackFocus();
    void paintBubble(QPainter &painter, const QRectF &bubble) const;
    void paintArrow(QPainter &painter, const HandDrawnArrow &arrow) const;
    void paintDots(QPainter &painter) const;

    int m_step = 0;
    QHash<TutorialTarget, QRect> m_targets;
    Action m_onNext;
    Action m_onSkip;
    bool m_animated = true;
    QPointF m_bubbleCenter;
    QVariantAnimation *m_bubbleMove = nullptr;
    QVariantAnimation *m_dotsFade = nullptr;
    // The step the dots come from, and how far (eased, 0 to 1) they are on their way to `m_step`.
    int m_dotsFrom = 0;
    qreal m_dotsProgress = 1.0;
    QPushButton *m_skip = nullptr;
    QPushButton *m_next = nullptr;
    QWidget *m_dots = nullptr;
    QBoxLayout *m_column = nullptr;
    QBoxLayout *m_bar = nullptr;
    bool m_pressedOnBubble = false;
    QPointer<QWidget> m_previousFocus;
};
