#pragma once

#include <QList>
#include <QString>

namespace ProcessProbe {

// Alive means running and not a zombie: reaping an orphan is init's business, not the code
// under test's. A pid below 1 is never alive.
bool processAlive(qint64 pid);

// The process ids a test tool wrote to `path`, separated by blanks; empty when it wrote none.
QList<qint64> readPids(const QString &path);

} // namespace ProcessProbe
