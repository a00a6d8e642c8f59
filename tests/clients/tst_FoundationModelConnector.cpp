/*
 * Checks the on-device model connector against a recording fake and against the platform's
 * unavailable model. The fake logs each session's instructions and prompts, showing that calls
 * share no history, that text passes back untouched, and that failures reach the caller with their
 * own type.
 */
#include "clients/FoundationModelConnector.h"
#include "platform/OnDeviceModelError.h"
#include "platform/UnavailableOnDeviceModel.h"
#include "support/FakeOnDeviceModel.h"
#include "support/RunTask.h"

#include <QTest>

class TestFoundationModelConnector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachCallHasItsOwnSession()
    {
        FakeOnDeviceModel model;
        FoundationModelConnector connector(model);
        // Surrounding whitespace is kept: respond() returns the model's answer exactly as given.
        model.answer = QStringLiteral("  raw answer \n");
        QCOMPARE(runTask(connector.respond(QStringLiteral("first"), std::nullopt)),
            QStringLiteral("  raw answer \n"));
        model.answer = QString();
        QCOMPARE(
            runTask(connector.respond(QStringLiteral("second"), QStringLiteral("Be brief."))), QString());

        // seen gets one entry per call: the instructions paired with the prompts that session
        // received.
        QCOMPARE(model.seen.size(), 2);
        QCOMPARE(model.seen.at(0).first, std::optional<QString>());
        QCOMPARE(model.seen.at(0).second, QStringList {QStringLiteral("first")});
        // The second session knows nothing of the first exchange.
        QCOMPARE(model.seen.at(1).first, std::optional<QString>(QStringLiteral("Be brief.")));
        QCOMPARE(model.seen.at(1).second, QStringList {QStringLiteral("second")});
    }

    void modelErrorsReachTheCallerUnchanged()
    {
        FakeOnDeviceModel model;
        model.fail = true;
        FoundationModelConnector connector(model);
        // The fake's own exception type arrives, not a wrapped error.
        QVERIFY_THROWS_EXCEPTION(
            FakeModelFailure, runTask(connector.respond(QStringLiteral("p"), std::nullopt)));
    }

    void linuxHasNoOnDeviceModel()
    {
        UnavailableOnDeviceModel model;
        FoundationModelConnector connector(model);
        QVERIFY(!connector.isAvailable());
        try {
            runTask(connector.respond(QStringLiteral("p"), std::nullopt));
            QFAIL("should fail");
        } catch (const OnDeviceModelError &error) {
            QCOMPARE(
                error.description(), QStringLiteral("The on-device model is not available on this system"));
        }
    }
};

QTEST_GUILESS_MAIN(TestFoundationModelConnector)
#include "tst_FoundationModelConnector.moc"
