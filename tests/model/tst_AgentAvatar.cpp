/*
 * Checks AgentAvatar's JSON text form, equality and colour lookup. An avatar is either a preset or
 * a custom image, encoded as a source object holding one case key with its value under "_0"; the
 * default avatar is the robot preset. Decoding rejects any source without exactly one lowercase
 * case key carrying a string, while ignoring extra keys. presetTables checks that the preset list
 * and the colour map name the same presets.
 */
#include "model/AgentAvatar.h"

#include <QTest>

// Registers AgentAvatar so it can be a data column and fetched with QFETCH.
Q_DECLARE_METATYPE(AgentAvatar)

class TestAgentAvatar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encode()
    {
        // A default-constructed avatar encodes as the robot preset.
        QCOMPARE(AgentAvatar().toJsonText(), QStringLiteral(R"({"source":{"preset":{"_0":"robot"}}})"));
        QCOMPARE(AgentAvatar::preset(QStringLiteral("cat")).toJsonText(),
            QStringLiteral(R"({"source":{"preset":{"_0":"cat"}}})"));
        QCOMPARE(AgentAvatar::custom(QStringLiteral("A1B2.png")).toJsonText(),
            QStringLiteral(R"({"source":{"custom":{"_0":"A1B2.png"}}})"));
    }

    void decode_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<AgentAvatar>("expected");

        const AgentAvatar cat = AgentAvatar::preset(QStringLiteral("cat"));
        QTest::newRow("preset") << R"({"source":{"preset":{"_0":"cat"}}})" << true << cat;
        QTest::newRow("custom") << R"({"source":{"custom":{"_0":"x.jpg"}}})" << true
                                << AgentAvatar::custom(QStringLiteral("x.jpg"));
        // Decoding does not check preset names against the preset table.
        QTest::newRow("unknown preset id kept") << R"({"source":{"preset":{"_0":"unicorn"}}})" << true
                                                << AgentAvatar::preset(QStringLiteral("unicorn"));
        // Unknown keys at the top level, beside the case key and inside the case object are all
        // ignored.
        QTest::newRow("extra keys ignored")
            << R"({"v":1,"source":{"preset":{"_0":"cat","x":2},"other":{}}})" << true << cat;
        QTest::newRow("no case key") << R"({"source":{}})" << false << AgentAvatar();
        QTest::newRow("both case keys")
            << R"({"source":{"preset":{"_0":"a"},"custom":{"_0":"b"}}})" << false << AgentAvatar();
        QTest::newRow("capitalised case key")
            << R"({"source":{"Preset":{"_0":"cat"}}})" << false << AgentAvatar();
        QTest::newRow("empty case object") << R"({"source":{"preset":{}}})" << false << AgentAvatar();
        QTest::newRow("number value") << R"({"source":{"preset":{"_0":3}}})" << false << AgentAvatar();
        QTest::newRow("no source") << R"({"preset":{"_0":"cat"}})" << false << AgentAvatar();
        // Text that is not a JSON object fails to decode.
        QTest::newRow("schema default emoji") << QStringLiteral("\U0001F916") << false << AgentAvatar();
        QTest::newRow("empty object") << "{}" << false << AgentAvatar();
    }
    void decode()
    {
        QFETCH(QString, json);
        QFETCH(bool, ok);
        QFETCH(AgentAvatar, expected);
        const auto decoded = AgentAvatar::fromJsonText(json);
        QCOMPARE(decoded.has_value(), ok);
        // expected only matters for rows that decode.
        if (ok)
            QCOMPARE(*decoded, expected);
    }

    void equalityAndColours()
    {
        // Equality compares both case and value, so the same id as preset and as custom differs.
        QVERIFY(AgentAvatar::preset(QStringLiteral("robot")) == AgentAvatar());
        QVERIFY(AgentAvatar::preset(QStringLiteral("x")) != AgentAvatar::custom(QStringLiteral("x")));
        QCOMPARE(AgentAvatar::preset(QStringLiteral("cat")).backgroundColorHex(), QStringLiteral("#f59e0b"));
        QCOMPARE(
            AgentAvatar::preset(QStringLiteral("octopus")).backgroundColorHex(), QStringLiteral("#e11d48"));
        // The default robot preset and an unknown preset id share #6366f1; a custom image gets
        // #6b7280 whatever its file name, even one matching a preset.
        QCOMPARE(AgentAvatar().backgroundColorHex(), QStringLiteral("#6366f1"));
        QCOMPARE(
            AgentAvatar::preset(QStringLiteral("unicorn")).backgroundColorHex(), QStringLiteral("#6366f1"));
        QCOMPARE(AgentAvatar::custom(QStringLiteral("cat")).backgroundColorHex(), QStringLiteral("#6b7280"));
    }

    void presetTables()
    {
        const auto &presets = AgentAvatar::presets();
        // Twelve presets with Japanese display labels, robot first and octopus last.
        QCOMPARE(presets.size(), 12);
        QCOMPARE(presets.first().name, QStringLiteral("robot"));
        QCOMPARE(presets.first().label, QStringLiteral("ロボット"));
        QCOMPARE(presets.last().name, QStringLiteral("octopus"));
        QCOMPARE(presets.last().label, QStringLiteral("タコ"));
        QStringList ids;
        for (const auto &p : presets)
            ids.append(p.name);
        // Both lists are sorted so the comparison is of names, not order: every preset has a
        // colour and every colour key is a preset.
        QStringList colourKeys = AgentAvatar::presetColors().keys();
        colourKeys.sort();
        ids.sort();
        QCOMPARE(colourKeys, ids);
    }
};

QTEST_GUILESS_MAIN(TestAgentAvatar)
#include "tst_AgentAvatar.moc"
