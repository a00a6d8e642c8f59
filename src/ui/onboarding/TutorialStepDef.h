#pragma once

#include "app/TutorialTarget.h"

#include <QList>

// One step of the coach-mark tour: the control it points at, its hint (an untranslated key in
// the TutorialOverlayView context; the line break is part of it) and where the bubble stands.
struct TutorialStepDef
{
    // Up: the bubble stands above the target, the arrow points down at it.
    // Right: the bubble stands to the target's right, the arrow points left at it.
    enum class ArrowDirection { Up, Right };

    TutorialTarget target;
    const char *message;
    ArrowDirection arrowDirection;

    // The four steps, in tour order.
    static const QList<TutorialStepDef> &table();
    static int lastStep() { return int(table().size()) - 1; }
    // The step shown for `step`: the last one for any larger index, the first for a negative one.
    static const TutorialStepDef &forStep(int step);
};
