/*
 * Checks MessageMetadata's JSON text round trip and strict decoding, plus MessageRole raw values.
 * Every metadata field is optional: absent fields are omitted on output rather than written as
 * null, null on input counts as absent, and unknown keys are dropped. A present key of the wrong
 * type, an unknown enum value or an incomplete nested object makes fromJsonText return nothing.
 */
#include "model/MessageMetadata.h"
#include "model/MessageRole.h"

#include <QTest>

class TestMessageMetadata : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyRoundTrip()
    {
        QCOMPARE(MessageMetadata {}.toJsonText(), QStringLiteral("{}"));
        // Whitespace inside the braces is accepted.
        const auto decoded = MessageMetadata::fromJsonText(QStringLiteral("{ }"));
        QVERIFY(decoded);
        QCOMPARE(*decoded, MessageMetadata {});
    }

    void fullRoundTrip()
    {
        MessageMetadata metadata;
        RoutingDecision decision;
        decision.action = RoutingAction::Assign;
        decision.assignees = QStringList {QStringLiteral("A1")};
        decision.reason = QStringLiteral("best fit");
        metadata.routingDecision = decision;
        // false is a set value and must survive the round trip, unlike an absent field.
        metadata.isReview = false;
        metadata.reviewTarget = QStringLiteral("m1");
        metadata.executionTimeMs = 1234;
        // 2^53 − 1, the largest integer a double holds exactly, so the value survives JSON number
        // handling.
        metadata.tokenEstimate = 9007199254740991LL;
        metadata.autonomousTrigger = QStringLiteral("idle");
        metadata.speakUrgency = SpeakUrgency::high;
        metadata.debateId = QStringLiteral("d");
        metadata.debatePosition = QStringLiteral("pro");
        metadata.skipReactions = true;
        // The file size is above the 32-bit range and must still be written as a plain integer.
        metadata.workspaceFiles
            = QList<WorkspaceArtifact> {{QStringLiteral("0F0F0F0F-0000-4000-8000-000000000001"),
                QStringLiteral("a.txt"), QStringLiteral("/w/a.txt"), 5000000000LL}};

        const QString text = metadata.toJsonText();
        // Enum values are written as lowercase names.
        QVERIFY(text.contains(QLatin1String(R"("speakUrgency":"high")")));
        QVERIFY(text.contains(QLatin1String(R"("fileSize":5000000000)")));
        QVERIFY(!text.contains(QLatin1String("null")));
        QCOMPARE(MessageMetadata::fromJsonText(text), metadata);
    }

    void decode_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("valid");

        QTest::newRow("unknown key ignored")
            << QStringLiteral(R"({"skipReactions":true,"colour":"red"})") << true;
        QTest::newRow("null means absent")
            << QStringLiteral(R"({"tokenEstimate":null,"routingDecision":null})") << true;
        // Types are checked strictly: no coercion from text, from a fraction to an integer, or
        // from a number to a boolean.
        QTest::newRow("token estimate as text") << QStringLiteral(R"({"tokenEstimate":"12"})") << false;
        QTest::newRow("fractional integer") << QStringLiteral(R"({"executionTimeMs":1.5})") << false;
        QTest::newRow("unknown urgency") << QStringLiteral(R"({"speakUrgency":"urgent"})") << false;
        QTest::newRow("boolean as number") << QStringLiteral(R"({"skipReactions":1})") << false;
        // Nested objects need their required members; a routing decision without reason, or an
        // artifact without a numeric fileSize, fails the whole decode.
        QTest::newRow("decision without reason")
            << QStringLiteral(R"({"routingDecision":{"action":"self"}})") << false;
        QTest::newRow("artifact without size")
            << QStringLiteral(R"({"workspaceFiles":[{"id":"x","fileName":"a","filePath":"/a"}]})") << false;
        QTest::newRow("artifact size as text") << QStringLiteral(
            R"({"workspaceFiles":[{"id":"x","fileName":"a","filePath":"/a","fileSize":"1"}]})")
                                               << false;
        QTest::newRow("files not an array") << QStringLiteral(R"({"workspaceFiles":{}})") << false;
        QTest::newRow("not an object") << QStringLiteral("[]") << false;
        QTest::newRow("not JSON") << QStringLiteral("{oops") << false;
    }
    void decode()
    {
        QFETCH(QString, json);
        QFETCH(bool, valid);
        const auto metadata = MessageMetadata::fromJsonText(json);
        QCOMPARE(metadata.has_value(), valid);
        // Valid inputs, including those holding explicit nulls, re-encode with no null.
        if (valid)
            QCOMPARE(metadata->toJsonText().contains(QLatin1String("null")), false);
    }

    void unknownKeyIsDropped()
    {
        const auto metadata
            = MessageMetadata::fromJsonText(QStringLiteral(R"({"skipReactions":true,"x":1})"));
        QVERIFY(metadata);
        QCOMPARE(metadata->skipReactions, std::optional<bool>(true));
        // The unknown key is not carried through to the output.
        QCOMPARE(metadata->toJsonText(), QStringLiteral(R"({"skipReactions":true})"));
    }

    void roles()
    {
        // Six roles, each round-tripping through its raw string.
        QCOMPARE(MessageRole::allCases().size(), 6);
        for (const MessageRole role : MessageRole::allCases())
            QCOMPARE(MessageRole::fromRawValue(role.rawValue()), role);
        QCOMPARE(
            MessageRole(MessageRole::FacilitatorInternal).rawValue(), QStringLiteral("facilitator_internal"));
        // Raw values are case-sensitive, and a chat role name outside the list is rejected.
        QVERIFY(!MessageRole::fromRawValue(QStringLiteral("Agent")));
        QVERIFY(!MessageRole::fromRawValue(QStringLiteral("assistant")));
    }
};

QTEST_GUILESS_MAIN(TestMessageMetadata)
#include "tst_MessageMetadata.moc"
