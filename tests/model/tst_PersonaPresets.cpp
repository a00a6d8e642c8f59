/*
 * Checks the persona preset catalogue: its fixed counts, how presets group under the category
 * list, that every preset is fully filled in, and that lookup by id returns the expected entries.
 * The catalogue test walks all presets in order and rebuilds the length of each category's run.
 * Those lengths, together with an ordering check, pin down every preset's category. The lookup
 * test fetches a few ids, compares their fields, and confirms that lookup matches case exactly and
 * finds nothing for an empty id.
 */
#include "model/PersonaPresets.h"
#include "runner/TraitHints.h"

#include <QSet>
#include <QTest>

class TestPersonaPresets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void catalogueShape()
    {
        const auto &presets = PersonaPresets::all();
        const auto &categories = PersonaPresets::categories();
        QCOMPARE(presets.size(), 29);
        QCOMPARE(categories.size(), 6);
        QCOMPARE(categories.first(), QStringLiteral("IT・エンジニアリング"));
        QCOMPARE(categories.last(), QStringLiteral("その他の専門家"));

        // Presets of one category are contiguous and follow the category order.
        QList<int> sizes;
        // Starting below every real index makes the first preset open a new run in sizes.
        int lastCategory = -1;
        QSet<QString> ids;
        for (const TraitPreset &p : presets) {
            const int category = categories.indexOf(p.category);
            // A category index lower than the previous one would mean a category reappears after a
            // later one, breaking contiguity. The id is printed to locate the preset.
            QVERIFY2(category >= lastCategory, qPrintable(p.id));
            if (category != lastCategory)
                sizes.append(0);
            ++sizes.last();
            lastCategory = category;
            ids.insert(p.id);
            // Each preset sets all seven trait dimensions, so labeledSummary can never fall back
            // to the text it gives for an empty selection.
            QCOMPARE(p.traits.setTraits().size(), 7);
            QVERIFY(TraitHints::labeledSummary(p.traits) != QStringLiteral("(not set)"));
            QVERIFY(!p.persona.isEmpty() && !p.description.isEmpty());
        }
        // The run lengths add up to 29. With the ordering check above, this means the first six
        // presets share the first category, the next five the second, and so on.
        QCOMPARE(sizes, (QList<int> {6, 5, 6, 4, 4, 4}));
        // 29 distinct ids for 29 presets means no id repeats.
        QCOMPARE(ids.size(), 29);
    }

    void lookups()
    {
        const auto moodMaker = PersonaPresets::find(QStringLiteral("mood-maker"));
        QVERIFY(moodMaker);
        QCOMPARE(moodMaker->traits.toJson().value(QStringLiteral("energy")).toString(),
            QStringLiteral("humorous"));
        QCOMPARE(moodMaker->label, QStringLiteral("ムードメーカー"));

        const auto ceo = PersonaPresets::find(QStringLiteral("ceo"));
        QVERIFY(ceo);
        QCOMPARE(ceo->label, QStringLiteral("CEO / 起業家"));
        QCOMPARE(ceo->category, QStringLiteral("経営・リーダーシップ"));
        // summary lists only raw trait values, without dimension labels, joined by ", ".
        QCOMPARE(ceo->traits.summary(),
            QStringLiteral("frank, leader, visionary, hot, innovation, generalist, narrative"));

        const auto techLead = PersonaPresets::find(QStringLiteral("tech-lead"));
        QVERIFY(techLead);
        QCOMPARE(techLead->persona,
            QStringLiteral(
                "Makes technology choices by asking 'Will we regret this in 3 years?' Evaluates code "
                "reviews in order of: works, readable, deletable \u2014 and sends back PRs whose design "
                "intent isn't clear. Keeps technical debt visible with metrics and always has a "
                "repayment plan."));
        QCOMPARE(PersonaPresets::all().last().id, QStringLiteral("writer"));

        // Ids are compared exactly, so a change of case finds nothing.
        QCOMPARE(PersonaPresets::find(QStringLiteral("Tech-Lead")), std::nullopt);
        QCOMPARE(PersonaPresets::find(QString()), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestPersonaPresets)
#include "tst_PersonaPresets.moc"
