#pragma once

#include <QString>

// The read-only check of the database file, started at the very beginning of the program so
// that it runs while the application object and the window system connection are set up. It
// never writes, so it may start before this process knows it is the only instance. Opening the
// file (DatabaseManager::openOnDisk) then takes its verdict instead of checking again.
namespace IntegrityCheckAhead {

// Starts checking the file at `path` on a thread of its own; a check already started is
// stopped first.
void start(const QString &path);

// Stops a running check (a launch that hands over to the running instance does not need it)
// and waits for its thread; a later open checks by itself.
void stop();

// For the open of `path`: when a check of that file was started and not stopped, waits for it
// and returns true, throwing its DatabaseError when the file is damaged; otherwise false. A
// verdict is given once.
bool takeVerdict(const QString &path);

// For the open of `path`: the verdict of the check started ahead, else a check made now. Throws
// the DatabaseError of a damaged file.
void checkBeforeOpen(const QString &path);

} // namespace IntegrityCheckAhead
