#pragma once

#include <QByteArray>
#include <QString>

class SQLiteDatabase;

// Damage as a failing disk or a stray write leaves it: one page of a table overwritten.
namespace PageDamage {

struct Page
{
    qint64 number = 0; // 1-based, as SQLite counts
    qint64 size = 0;
};

// The first (root) page of `table`, as `db` reports it.
Page rootPage(SQLiteDatabase &db, const QString &table);

// Overwrites `page` of the file at `path` with garbage; returns the whole file as it is then.
QByteArray overwrite(const QString &path, const Page &page);

// The file's bytes, to compare with what `overwrite` returned.
QByteArray contents(const QString &path);

} // namespace PageDamage
