/*
 * Tests RoutingDecision and its RoutingAction enum. It checks that every action round-trips
 * through its raw string, and that decoding a JSON object accepts only well-typed fields and
 * re-encodes them in a normalised form. Decoding is table-driven: each row gives input JSON,
 * whether it should decode, and the exact compact text toJson must produce. The rows show that
 * unknown keys and null lists are dropped, empty lists are kept, and keys come out in alphabetical
 * order rather than input order.
 */
#include "common/Json.h"
#include "model/RoutingDecision.h"

#include <QTest>

class TestRoutingDecision : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void actionFromRawValue()
    {
        // There are six actions, and the loop proves fromRawValue inverts rawValue for each of
        // them.
        QCOMPARE(RoutingAction::allCases().size(), 6);
        for (const RoutingAction action : RoutingAction::allCases())
            QCOMPARE(RoutingAction::fromRawValue(action.rawValue()), action);
        QCOMPARE(RoutingAction::fromRawValue(QStringLiteral("self")), RoutingAction(RoutingAction::Self));
        // Raw values must match exactly, so a leading space, different capitalisation and the
        // empty string are all rejected.
        QVERIFY(!RoutingAction::fromRawValue(QStringLiteral(" self")));
        QVERIFY(!RoutingAction::fromRawValue(QStringLiteral("Assign")));
        QVERIFY(!RoutingAction::fromRawValue(QString()));
    }

    void decode_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("reencoded");

        QTest::newRow("only action and reason")
            << QStringLiteral(R"({"action":"vote","reason":"compare"})") << true
            << QStringLiteral(R"({"action":"vote","reason":"compare"})");
        // A null list decodes as absent, so toJson omits the key instead of writing null; the
        // unknown key "extra" is dropped.
        QTest::newRow("unknown key dropped, null list absent")
            << QStringLiteral(R"({"action":"chain","reason":"r","chain":null,"extra":1})") << true
            << QStringLiteral(R"({"action":"chain","reason":"r"})");
        // An empty array differs from absence and is written back as [].
        QTest::newRow("empty assignees stay an empty array")
            << QStringLiteral(R"({"action":"assign","assignees":[],"reason":"r"})") << true
            << QStringLiteral(R"({"action":"assign","assignees":[],"reason":"r"})");
        // Output keys appear alphabetically (action, assignees, chain, messageToAssignees, reason,
        // reviewers), because QJsonObject keeps its keys sorted.
        QTest::newRow("all fields")
            << QStringLiteral(R"({"action":"review","assignees":["A"],"reviewers":["B","C"],"chain":["D"],)"
                              R"("reason":"r","messageToAssignees":"go"})")
            << true
            << QStringLiteral(
                   R"({"action":"review","assignees":["A"],"chain":["D"],"messageToAssignees":"go",)"
                   R"("reason":"r","reviewers":["B","C"]})");
        // action and reason are both required; every other field may be missing.
        QTest::newRow("missing reason") << QStringLiteral(R"({"action":"assign"})") << false << QString();
        QTest::newRow("missing action") << QStringLiteral(R"({"reason":"r"})") << false << QString();
        QTest::newRow("capitalised action")
            << QStringLiteral(R"({"action":"Assign","reason":"r"})") << false << QString();
        QTest::newRow("reason not a string")
            << QStringLiteral(R"({"action":"self","reason":3})") << false << QString();
        // Each list element must be a string; one number invalidates the whole decision.
        QTest::newRow("list of numbers")
            << QStringLiteral(R"({"action":"chain","reason":"r","chain":[1]})") << false << QString();
        QTest::newRow("message not a string")
            << QStringLiteral(R"({"action":"self","reason":"r","messageToAssignees":true})") << false
            << QString();
    }
    void decode()
    {
        QFETCH(QString, json);
        QFETCH(bool, valid);
        QFETCH(QString, reencoded);
        // Each row's json is an object literal, so the parse is expected to succeed; validity is
        // decided by fromJson alone.
        const auto decision = RoutingDecision::fromJson(*Json::parseObject(json));
        QCOMPARE(decision.has_value(), valid);
        if (valid)
            QCOMPARE(Json::compact(decision->toJson()), reencoded);
    }

    void decodeRejectsNonObject()
    {
        // fromJson takes any QJsonValue; a JSON string instead of an object decodes to nothing.
        QVERIFY(!RoutingDecision::fromJson(QJsonValue(QStringLiteral("assign"))));
    }
};

QTEST_GUILESS_MAIN(TestRoutingDecision)
#include "tst_RoutingDecision.moc"
