/*
 * Tests the trait enums and the types built on them. It covers raw-value and display-name mapping,
 * TraitSelection's JSON decoding and encoding, the summaries and hint lines from TraitHints, the
 * ordering and JSON form of SpeakUrgency, and the autonomy profile each role gets. Several checks
 * show that a case's C++ name can differ from its raw value, as with humor and "humorous". Only
 * the raw value is accepted when decoding or looking up a hint.
 */
#include "model/SpeakUrgency.h"
#include "model/TraitSelection.h"
#include "runner/AutonomyConfig.h"
#include "runner/TraitHints.h"

#include <QTest>

// Lets TraitSelection be used as a QTest data column.
Q_DECLARE_METATYPE(TraitSelection)

class TestTraits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rawValuesRoundTrip()
    {
        QCOMPARE(Traits::rawValue(EnergyTrait::humor), QStringLiteral("humorous"));
        QCOMPARE(Traits::fromRawValue<EnergyTrait>(u"humorous"), EnergyTrait::humor);
        // Only the exact raw string decodes, so the case name "humor" and a capitalised "Polite"
        // both give nothing.
        QCOMPARE(Traits::fromRawValue<EnergyTrait>(u"humor"), std::nullopt);
        QCOMPARE(Traits::fromRawValue<ToneTrait>(u"Polite"), std::nullopt);
        // For every role case, rawValue and fromRawValue are inverses.
        for (const RoleTrait r : Traits::allCases<RoleTrait>())
            QCOMPARE(Traits::fromRawValue<RoleTrait>(Traits::rawValue(r)), r);
        QCOMPARE(Traits::allCases<ExpressionTrait>().back(), ExpressionTrait::narrative);
        QCOMPARE(Traits::displayName(ValuesTrait::harmony), QStringLiteral("調和"));
        QCOMPARE(Traits::displayName(KnowledgeTrait::generalist), QStringLiteral("総合的"));
    }

    void decode_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<TraitSelection>("expected");

        // Expected selections for the data rows; fields not assigned stay unset.
        TraitSelection humorous;
        humorous.energy = EnergyTrait::humor;
        TraitSelection toneRole;
        toneRole.tone = ToneTrait::polite;
        toneRole.role = RoleTrait::leader;

        QTest::newRow("empty object") << "{}" << true << TraitSelection {};
        QTest::newRow("humorous energy") << R"({"energy":"humorous"})" << true << humorous;
        QTest::newRow("case name is not the raw value")
            << R"({"energy":"humor"})" << false << TraitSelection {};
        // A null value counts as unset, and keys that are not trait names are ignored.
        QTest::newRow("null and unknown keys ignored")
            << R"({"tone":"polite","role":"leader","values":null,"mood":"x"})" << true << toneRole;
        // A single unknown value rejects the entire object, not just that field.
        QTest::newRow("one bad value fails the whole")
            << R"({"tone":"polite","role":"boss"})" << false << TraitSelection {};
        QTest::newRow("number value fails") << R"({"tone":1})" << false << TraitSelection {};
        QTest::newRow("not an object") << "[]" << false << TraitSelection {};
        // Input that is not JSON at all decodes to nothing, not to an empty selection.
        QTest::newRow("not JSON") << "🤖" << false << TraitSelection {};
    }
    void decode()
    {
        QFETCH(QString, json);
        QFETCH(bool, ok);
        QFETCH(TraitSelection, expected);
        const auto decoded = TraitSelection::fromJsonText(json);
        QCOMPARE(decoded.has_value(), ok);
        if (ok)
            QCOMPARE(*decoded, expected);
    }

    void encodeWritesOnlySetKeys()
    {
        // Unset fields are omitted, so an empty selection encodes as {}.
        QCOMPARE(TraitSelection {}.toJsonText(), QStringLiteral("{}"));
        TraitSelection s;
        s.energy = EnergyTrait::humor;
        s.expression = ExpressionTrait::narrative;
        QCOMPARE(s.toJsonText(), QStringLiteral(R"({"energy":"humorous","expression":"narrative"})"));
        // Decoding the encoded text gives back an equal selection.
        QCOMPARE(TraitSelection::fromJsonText(s.toJsonText()), s);
    }

    void summaries()
    {
        const TraitSelection none;
        // With nothing set, both summaries give "(not set)" and there are no hint lines.
        QCOMPARE(none.summary(), QStringLiteral("(not set)"));
        QCOMPARE(TraitHints::labeledSummary(none), QStringLiteral("(not set)"));
        QCOMPARE(TraitHints::hintLines(none), QString());

        TraitSelection onlyExpression;
        onlyExpression.expression = ExpressionTrait::narrative;
        QCOMPARE(onlyExpression.summary(), QStringLiteral("narrative"));

        TraitSelection s;
        s.tone = ToneTrait::frank;
        s.role = RoleTrait::leader;
        s.energy = EnergyTrait::humor;
        // summary joins the raw values of set traits with ", " and skips unset ones.
        // labeledSummary prefixes each value with its dimension name.
        QCOMPARE(s.summary(), QStringLiteral("frank, leader, humorous"));
        QCOMPARE(TraitHints::labeledSummary(s), QStringLiteral("Tone:frank, Role:leader, Energy:humorous"));
        // hintLines gives one newline-separated line per set trait, so three traits give three
        // lines, the third here being energy's.
        const QStringList lines = TraitHints::hintLines(s).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(2),
            QStringLiteral("You add the right amount of wit to lighten the mood. Use humor while keeping the "
                           "discussion on track \u2014 never lose sight of the substance."));
        QCOMPARE(TraitHints::all().size(), 28);
        // hint is keyed by raw value, so the case name finds nothing.
        QCOMPARE(TraitHints::hint(QStringLiteral("humor")), std::nullopt);
    }

    void urgencyOrderAndJson()
    {
        // low < medium < high, and the comparison is strict: a value is not less than itself.
        QVERIFY(SpeakUrgency::low < SpeakUrgency::medium);
        QVERIFY(SpeakUrgency::medium < SpeakUrgency::high);
        QVERIFY(!(SpeakUrgency::high < SpeakUrgency::medium));
        QVERIFY(
            !(SpeakUrgency::medium < SpeakUrgency::medium) && SpeakUrgency::medium >= SpeakUrgency::medium);
        // allCases runs from high downward.
        QCOMPARE(SpeakUrgencies::allCases().front(), SpeakUrgency::high);
        QCOMPARE(SpeakUrgencies::toJson(SpeakUrgency::low), QJsonValue(QStringLiteral("low")));
        QCOMPARE(SpeakUrgencies::fromJson(QJsonValue(QStringLiteral("high"))), SpeakUrgency::high);
        QCOMPARE(SpeakUrgencies::fromJson(QJsonValue(QStringLiteral("urgent"))), std::nullopt);
        // Only the string form decodes; an unknown string or a number gives nothing.
        QCOMPARE(SpeakUrgencies::fromJson(QJsonValue(2)), std::nullopt);
    }

    void autonomyProfiles()
    {
        // Expected profile for each role, compared as whole values through equality.
        const AutonomyConfig leader {0.7, SpeakUrgency::low, true};
        const AutonomyConfig supporter {0.3, SpeakUrgency::medium, false};
        const AutonomyConfig challenger {0.5, SpeakUrgency::low, true};
        const AutonomyConfig observer {0.15, SpeakUrgency::high, false};
        QCOMPARE(AutonomyConfig::forRole(RoleTrait::leader), leader);
        QCOMPARE(AutonomyConfig::forRole(RoleTrait::supporter), supporter);
        QCOMPARE(AutonomyConfig::forRole(RoleTrait::challenger), challenger);
        QCOMPARE(AutonomyConfig::forRole(RoleTrait::observer), observer);
        // A missing role falls back to the supporter profile.
        QCOMPARE(AutonomyConfig::forRole(std::optional<RoleTrait> {}), supporter);
    }
};

QTEST_GUILESS_MAIN(TestTraits)
#include "tst_Traits.moc"
