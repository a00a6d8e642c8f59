/*
 * Hides a step change behind a temporary label over `viewport` that holds a snapshot of the
 * leaving widget. A fade and a slide then run in parallel on it. The label owns its opacity effect
 * and its animation group, so deleting it when the group finishes frees everything.
 */
#include "ui/common/StepTransition.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QWidget>

namespace StepTransition {

void leave(QWidget *previous, QWidget *viewport, int durationMs)
{
    auto *ghost = new QLabel(viewport);
    ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    ghost->setPixmap(previous->grab());
    // mapTo places the label exactly over the old widget in viewport coordinates; it needs
    // viewport to be an ancestor of previous.
    ghost->setGeometry(QRect(previous->mapTo(viewport, QPoint(0, 0)), previous->size()));
    auto *opacity = new QGraphicsOpacityEffect(ghost);
    ghost->setGraphicsEffect(opacity);
    ghost->show();
    // Raising keeps the snapshot above its siblings, including whatever now fills the viewport.
    ghost->raise();
    auto *group = new QParallelAnimationGroup(ghost);
    auto *fade = new QPropertyAnimation(opacity, "opacity", group);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    auto *slide = new QPropertyAnimation(ghost, "pos", group);
    slide->setStartValue(ghost->pos());
    // A 600-pixel-wide snapshot ends 200 pixels to the left.
    slide->setEndValue(ghost->pos() - QPoint(ghost->width() / 3, 0));
    for (QPropertyAnimation *animation : {fade, slide}) {
        animation->setDuration(durationMs);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        group->addAnimation(animation);
    }
    // The group, the effect and both animations are children of ghost, so this one deleteLater
    // frees them all.
    QObject::connect(group, &QAbstractAnimation::finished, ghost, &QObject::deleteLater);
    group->start();
}

} // namespace StepTransition
