/*
 * Holds the tour's four steps in a function-local static table and returns a step by index,
 * clamping any index outside the table to the first or last entry.
 */
#include "ui/onboarding/TutorialStepDef.h"

#include <QtGlobal>

const QList<TutorialStepDef> &TutorialStepDef::table()
{
    // A function-local static: built once, on first use, safely under concurrent first use.
    static const QList<TutorialStepDef> steps {
        {TutorialTarget::MessageInput,
            QT_TRANSLATE_NOOP("TutorialOverlayView", "ここからAIたちに\n話しかけてみよう！"),
            ArrowDirection::Up},
        {TutorialTarget::AgentList,
            QT_TRANSLATE_NOOP("TutorialOverlayView", "ここが今いる\nAIエージェントの一覧だよ！"),
            ArrowDirection::Right},
        {TutorialTarget::AddAgent,
            QT_TRANSLATE_NOOP("TutorialOverlayView", "＋ボタンで個性豊かな\n仲間を増やそう！"),
            ArrowDirection::Right},
        {TutorialTarget::AddSession,
            QT_TRANSLATE_NOOP("TutorialOverlayView", "新しいテーマで\n会話を始めよう！"),
            ArrowDirection::Right},
    };
    return steps;
}

const TutorialStepDef &TutorialStepDef::forStep(int step)
{
    // The index is clamped to 0..lastStep() before at(), so with four entries a step of 7 returns
    // entry 3 and a step of -2 returns entry 0.
    return table().at(qBound(0, step, lastStep()));
}
