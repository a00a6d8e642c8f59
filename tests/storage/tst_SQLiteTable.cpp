/*
 * Checks that queryTable, which returns the column names once plus values by position, reads
 * exactly what query's name-keyed rows read. It covers every value kind, an empty result, a
 * comment-only statement, and errors raised at prepare and at a later step. Each case opens its
 * own in-memory database.
 */
#include "storage/SQLiteDatabase.h"

#include <QTest>

// The column-ordered query must read exactly what the name-keyed one reads.
class TestSQLiteTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameValuesAsQuery()
    {
        SQLiteDatabase db(QStringLiteral(":memory:"));
        db.execute(QStringLiteral("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n TEXT)"));
        db.execute(QStringLiteral(
            "INSERT INTO t VALUES (1, 2.5, '日本\U0001F916', x'0102', NULL), (2, NULL, '', NULL, 'x')"));

        // The select lists columns out of table order and repeats i under the alias again, so any
        // mix-up between name and position shows up.
        const QString sql = QStringLiteral("SELECT n, i, r, s, b, i AS again FROM t WHERE i >= ? ORDER BY i");
        const SQLiteTable table = db.queryTable(sql, {SQLiteValue::integer(1)});
        const QList<SQLiteRow> rows = db.query(sql, {SQLiteValue::integer(1)});

        QCOMPARE(table.columns,
            (QStringList {QStringLiteral("n"), QStringLiteral("i"), QStringLiteral("r"), QStringLiteral("s"),
                QStringLiteral("b"), QStringLiteral("again")}));
        QCOMPARE(table.rowCount(), 2);
        for (qsizetype r = 0; r < table.rowCount(); ++r) {
            // row(r) must rebuild the same name-keyed map that query returned. at(r, c) must equal
            // the value looked up by the c-th column name.
            QCOMPARE(table.row(r), rows.at(r));
            for (qsizetype c = 0; c < table.columns.size(); ++c)
                QCOMPARE(table.at(r, c), rows.at(r).value(table.columns.at(c)));
        }
        QCOMPARE(table.at(0, 3), SQLiteValue::text(QStringLiteral("日本\U0001F916")));
        QVERIFY(table.at(0, 4).isNull()); // a BLOB reads as null, as in query()
    }

    void emptyResultsAndErrors()
    {
        SQLiteDatabase db(QStringLiteral(":memory:"));
        db.execute(QStringLiteral("CREATE TABLE t (i INTEGER)"));
        // With no rows, the column names still come from the prepared statement.
        const SQLiteTable none = db.queryTable(QStringLiteral("SELECT i FROM t"));
        QCOMPARE(none.columns, QStringList {QStringLiteral("i")});
        QCOMPARE(none.rowCount(), 0);
        // A comment-only statement gives zero rows instead of an error.
        QCOMPARE(db.queryTable(QStringLiteral("  -- nothing")).rowCount(), 0);

        try {
            // An unknown column fails while preparing, before any step.
            db.queryTable(QStringLiteral("SELECT nope FROM t"));
            QFAIL("expected an error");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.kind(), DatabaseError::Kind::PrepareFailed);
        }
        try {
            // The error comes from a later step, after rows were read.
            db.queryTable(QStringLiteral("SELECT json_extract(value, '$') FROM json_each('[1, 2]') "
                                         "UNION ALL SELECT json('{')"));
            QFAIL("expected an error");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.kind(), DatabaseError::Kind::ExecuteFailed);
        }
    }
};

QTEST_GUILESS_MAIN(TestSQLiteTable)
#include "tst_SQLiteTable.moc"
