/*
 * Checks ConnectorAuthStatus value equality and the isSignedIn lookup over a keyed collection of
 * statuses.
 */
#include "model/ConnectorAuthStatus.h"

#include <QtTest>

class tst_ConnectorAuthStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void equalityComparesCaseAndMessage()
    {
        // Two errors are equal only with the same message; an error with an empty message is still
        // not notAuthenticated.
        QCOMPARE(ConnectorAuthStatus::error(QStringLiteral("a")), ConnectorAuthStatus::error(QStringLiteral("a")));
        QVERIFY(ConnectorAuthStatus::error(QStringLiteral("a")) != ConnectorAuthStatus::error(QStringLiteral("b")));
        QVERIFY(ConnectorAuthStatus::error(QString()) != ConnectorAuthStatus::notAuthenticated());
        QVERIFY(ConnectorAuthStatus::inProgress() != ConnectorAuthStatus::authenticated());
        // A default-constructed status is notAuthenticated.
        QCOMPARE(ConnectorAuthStatus(), ConnectorAuthStatus::notAuthenticated());
    }

    void onlyAnAuthenticatedEntryIsSignedIn()
    {
        ConnectorAuthStatuses statuses;
        statuses.insert(QStringLiteral("gemini"), ConnectorAuthStatus::authenticated());
        statuses.insert(QStringLiteral("codex"), ConnectorAuthStatus::inProgress());
        // Only authenticated counts; in progress and a missing key both read as not signed in.
        QVERIFY(ConnectorAuthStatusLookup::isSignedIn(statuses, QStringLiteral("gemini")));
        QVERIFY(!ConnectorAuthStatusLookup::isSignedIn(statuses, QStringLiteral("codex")));
        QVERIFY(!ConnectorAuthStatusLookup::isSignedIn(statuses, QStringLiteral("claude")));
    }
};

QTEST_GUILESS_MAIN(tst_ConnectorAuthStatus)
#include "tst_ConnectorAuthStatus.moc"
