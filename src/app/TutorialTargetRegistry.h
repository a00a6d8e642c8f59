#pragma once

#include "app/TutorialTarget.h"

#include <QHash>
#include <QObject>
#include <QPointer>

// The views the tutorial points at, published by the views themselves. A view registers
// itself under its target (replacing an earlier one) and leaves on destruction or by
// unregistering. The window reads the objects' geometry; this class knows only QObjects.
class TutorialTargetRegistry : public QObject
{
    Q_OBJECT

public:
    explicit TutorialTargetRegistry(QObject *parent = nullptr);

    void registerTarget(TutorialTarget target, QObject *object);
    // Only removes `object` when it is the one registered under `target`.
    void unregisterTarget(TutorialTarget target, QObject *object);

    // The registered object, or null.
    QObject *target(TutorialTarget target) const;
    // Every live registration.
    QHash<TutorialTarget, QObject *> targets() const;

Q_SIGNALS:
    // A registration was added, replaced or removed (also by the object's destruction).
    void targetsChanged();

private:
    QHash<TutorialTarget, QPointer<QObject>> m_targets;
};
