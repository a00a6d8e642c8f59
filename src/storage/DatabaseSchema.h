#pragma once

#include <QStringList>

class SQLiteDatabase;

// The schema of schema version 1: thirteen tables, thirteen indexes, the version table, the
// message full-text index and its two triggers. Every statement is IF NOT EXISTS.
namespace DatabaseSchema {

// The statements, in the order they run.
const QStringList &statements();

// Whether every table, index and trigger the statements make exists already. One read: a start
// over a complete file runs none of the statements.
bool isComplete(SQLiteDatabase &db);

// Runs the statements in order; the first error is thrown and the rest are not run.
void createTables(SQLiteDatabase &db);

// Records schema version 1 when no version is recorded. Never throws.
void migrate(SQLiteDatabase &db);

// Inserts the built-in default settings that are missing, never replacing stored values; writes
// nothing when none is missing. Throws the first error.
void seedDefaultSettings(SQLiteDatabase &db);

} // namespace DatabaseSchema
