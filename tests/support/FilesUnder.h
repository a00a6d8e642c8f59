#pragma once

#include <QDirIterator>
#include <QStringList>

// Every file below `folder`, hidden ones included, at any depth: what a test checks to prove
// that nothing was written where it must not be.
inline QStringList filesUnder(const QString &folder)
{
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList found;
    while (files.hasNext())
        found.append(files.next());
    return found;
}
