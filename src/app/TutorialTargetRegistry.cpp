/*
 * Keeps one guarded pointer per target and emits targetsChanged on every change; a destroyed
 * connection on each object removes its entry when the object dies.
 */
#include "app/TutorialTargetRegistry.h"

TutorialTargetRegistry::TutorialTargetRegistry(QObject *parent)
    : QObject(parent)
{
}

void TutorialTargetRegistry::registerTarget(TutorialTarget target, QObject *object)
{
    // Registering the same object again changes nothing and emits no signal.
    if (!object || m_targets.value(target) == object)
        return;
    // The replaced object's destroyed connection is dropped, so that object's later destruction
    // cannot touch the new entry.
    if (QObject *previous = m_targets.value(target))
        disconnect(previous, &QObject::destroyed, this, nullptr);
    m_targets.insert(target, object);
    connect(object, &QObject::destroyed, this, [this, target] {
        // The QPointer is already null here; only the entry of this target goes.
        if (m_targets.value(target).isNull()) {
            m_targets.remove(target);
            Q_EMIT targetsChanged();
        }
    });
    Q_EMIT targetsChanged();
}

void TutorialTargetRegistry::unregisterTarget(TutorialTarget target, QObject *object)
{
    // An object that is not the one registered under the target is ignored.
    if (!object || m_targets.value(target) != object)
        return;
    disconnect(object, &QObject::destroyed, this, nullptr);
    m_targets.remove(target);
    Q_EMIT targetsChanged();
}

QObject *TutorialTargetRegistry::target(TutorialTarget target) const
{
    return m_targets.value(target);
}

QHash<TutorialTarget, QObject *> TutorialTargetRegistry::targets() const
{
    // Entries whose objects are gone are skipped, so only live objects are returned.
    QHash<TutorialTarget, QObject *> live;
    for (auto it = m_targets.cbegin(); it != m_targets.cend(); ++it) {
        if (it.value())
            live.insert(it.key(), it.value());
    }
    return live;
}
