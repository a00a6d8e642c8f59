/*
 * Finds a table's root page from the database's own schema and page size, then overwrites that
 * page in the file with a fixed filler byte and returns the whole file, for comparison with
 * contents() later.
 */
#include "support/PageDamage.h"

#include "storage/SQLiteDatabase.h"

#include <QFile>

namespace PageDamage {

Page rootPage(SQLiteDatabase &db, const QString &table)
{
    Page page;
    if (const auto row = db.queryFirst(
            QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = ?"), {SQLiteValue::text(table)}))
        page.number = row->value(QStringLiteral("rootpage")).asInteger().value_or(0);
    if (const auto row = db.queryFirst(QStringLiteral("PRAGMA page_size")))
        page.size = row->value(QStringLiteral("page_size")).asInteger().value_or(0);
    return page;
}

QByteArray overwrite(const QString &path, const Page &page)
{
    QFile file(path);
    // Pages count from 1, so page 3 of 4096-byte pages starts at offset 8192; a zero number or
    // size, or a failed open or seek, writes nothing.
    if (page.number > 0 && page.size > 0 && file.open(QIODevice::ReadWrite) && file.seek((page.number - 1) * page.size))
        file.write(QByteArray(page.size, '\xA5'));
    file.close();
    return contents(path);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace PageDamage
