#pragma once

#include <QStringList>

class SQLiteDatabase;

// The schema of schema version 1: thirteen tables, nine indexes, the version table, the
// message full-text index and its two triggers. Every statement is IF NOT EXISTS.
namespace DatabaseSchema {

// The statements, in the order they run.
const QStringList &statements();

// Runs the statements in order; the first error is thrown and the rest are not run.
void createTables(SQLiteDatabase &db);

// Records schema version 1 when no version is recorded. Never throws.
void migrate(SQLiteDatabase &db);

// Inserts the built-in default settings without replacing stored values. Throws the first error.
void seedDefaultSettings(SQLiteDatabase &db);

} // namespace DatabaseSchema
