/*
 * Tests the session settings presets: the five preset ids and their override tables, the short
 * labels and help texts for setting keys, how a set of overrides is matched back to a preset,
 * which overrides count as relevant, and how values are formatted for display. presetMap pulls a
 * preset's override table, used both in assertions and as test data. The matching rows start from
 * a real preset and add, change or remove one key. They show that only the eight preset keys
 * matter, that values are compared as text, and that every key of a preset must be present.
 */
#include "model/DefaultSettings.h"
#include "model/SessionSettingsPresets.h"
#include "model/SettingHelpTexts.h"

#include <QTest>

using Overrides = QHash<QString, QString>;
// Registers the hash alias with the meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Overrides)

class TestSessionSettingsPresets : public QObject
{
    Q_OBJECT

private:
    // Precondition: id must name an existing preset, since find's result is dereferenced without a
    // check.
    static Overrides presetMap(const char *id)
    {
        return SessionSettingsPresets::find(QString::fromLatin1(id))->overrides;
    }

private Q_SLOTS:
    void tablesShape()
    {
        QStringList ids;
        for (const SessionSettingsPreset &preset : SessionSettingsPresets::all())
            ids.append(preset.id);
        QCOMPARE(ids,
            (QStringList {QStringLiteral("quiet"), QStringLiteral("standard"), QStringLiteral("deep"),
                QStringLiteral("lively"), QStringLiteral("heated")}));
        // standard overrides nothing, which is why an override set with no preset keys matches it
        // below.
        QVERIFY(presetMap("standard").isEmpty());
        QCOMPARE(presetMap("lively").size(), 5);
        // quiet, deep and heated each set all eight preset keys, while lively sets only five of
        // them.
        for (const char *id : {"quiet", "deep", "heated"})
            QCOMPARE(presetMap(id).size(), 8);
        const auto heated = SessionSettingsPresets::find(QStringLiteral("heated"));
        QCOMPARE(heated->label, QStringLiteral("白熱"));
        QCOMPARE(heated->icon, QStringLiteral("flame"));
        QCOMPARE(heated->description, QStringLiteral("エージェント同士が自律的に議論"));
        // Preset ids are matched case-sensitively.
        QVERIFY(!SessionSettingsPresets::find(QStringLiteral("Quiet")));

        // The preset keys, the short-labelled keys and the built-in keys line up.
        const QSet<QString> keys = SessionSettingsPresets::presetOverrideKeys();
        QCOMPARE(keys.size(), 8);
        QCOMPARE(QSet<QString>(SessionSettingsPresets::shortLabels().keyBegin(),
                     SessionSettingsPresets::shortLabels().keyEnd()),
            keys);
        for (const QString &key : keys)
            QVERIFY2(DefaultSettings::value(key), qPrintable(key));
        QCOMPARE(SessionSettingsPresets::shortLabels().value(QStringLiteral("autonomous.maxPerUserMessage")),
            QStringLiteral("発言上限/メッセージ"));
    }

    void helpTexts()
    {
        // Of the default keys, only the three listed lack a help text; the table holds 25 entries
        // in all.
        QCOMPARE(SettingHelpTexts::all().size(), 25);
        QStringList withoutText;
        for (const auto &[key, value] : DefaultSettings::pairs()) {
            if (!SettingHelpTexts::find(key))
                withoutText.append(key);
        }
        QCOMPARE(withoutText,
            (QStringList {QStringLiteral("cli.maxConcurrent"), QStringLiteral("ui.theme"),
                QStringLiteral("ui.language")}));
        QCOMPARE(SettingHelpTexts::find(QStringLiteral("autonomous.maxRecursionDepth")),
            QStringLiteral("自律発言がさらに自律発言を誘発する連鎖の最大深度です。0にすると連鎖しません。"));
        QVERIFY(!SettingHelpTexts::find(QStringLiteral("purpose.customSystemInstruction")));
    }

    void matchingPreset_data()
    {
        QTest::addColumn<Overrides>("overrides");
        QTest::addColumn<QString>("expected"); // empty: no preset

        // With no overrides the settings equal the built-ins, which report as standard rather than
        // as no preset.
        QTest::newRow("nothing") << Overrides {} << QStringLiteral("standard");
        // memory.enabled is not one of the eight preset keys, so it is ignored when matching.
        QTest::newRow("unrelated keys only")
            << Overrides {{QStringLiteral("memory.enabled"), QStringLiteral("false")}}
            << QStringLiteral("standard");
        Overrides quiet = presetMap("quiet");
        QTest::newRow("quiet exactly") << quiet << QStringLiteral("quiet");
        Overrides quietPlus = quiet;
        quietPlus.insert(QStringLiteral("memory.enabled"), QStringLiteral("false"));
        // Extra keys outside the preset keys do not spoil an exact match.
        QTest::newRow("quiet with an unrelated key") << quietPlus << QStringLiteral("quiet");
        Overrides quietChanged = quiet;
        quietChanged.insert(QStringLiteral("autonomous.maxRecursionDepth"), QStringLiteral("2"));
        // Changing the value of one of the preset's own keys leaves the set matching no preset.
        QTest::newRow("quiet with one value changed") << quietChanged << QString();
        Overrides quietMissing = quiet;
        quietMissing.remove(QStringLiteral("autonomous.cooldownMs")); // equals the default, still needed
        QTest::newRow("quiet without its default-valued key") << quietMissing << QString();
        Overrides lively = presetMap("lively");
        QTest::newRow("lively exactly") << lively << QStringLiteral("lively");
        // cli.timeoutMs is one of the three preset keys that lively leaves unset. Adding it makes
        // the set differ from every preset.
        lively.insert(QStringLiteral("cli.timeoutMs"), QStringLiteral("180000"));
        QTest::newRow("lively with a timeout") << lively << QString();
        QTest::newRow("heated") << presetMap("heated") << QStringLiteral("heated");
        // The text "05000" differs from the default's text even if it means the same number. The
        // set is therefore not standard, and no preset holds it.
        QTest::newRow("values compared as text")
            << Overrides {{QStringLiteral("message.maxCharacters"), QStringLiteral("05000")}} << QString();
    }

    void matchingPreset()
    {
        QFETCH(Overrides, overrides);
        QFETCH(QString, expected);
        const auto id = SessionSettingsPresets::matchingPresetId(overrides);
        // value_or turns "no match" into the empty string the table uses for that case.
        QCOMPARE(id.value_or(QString()), expected);
    }

    void relevantOverrides()
    {
        const Overrides mixed {{QStringLiteral("cli.timeoutMs"), QStringLiteral("x")},
            {QStringLiteral("reactions.enabled"), QStringLiteral("false")}};
        // Only keys used by presets survive: cli.timeoutMs stays and reactions.enabled is dropped.
        // The value "x" is kept as is, without checking it.
        QCOMPARE(SessionSettingsPresets::presetRelevantOverrides(mixed),
            (Overrides {{QStringLiteral("cli.timeoutMs"), QStringLiteral("x")}}));
    }

    void formatting_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");

        // Character limits get a " chars" suffix.
        QTest::newRow("characters") << "message.maxCharacters"
                                    << "2500"
                                    << "2500 chars";
        QTest::newRow("speakers unchanged") << "autonomous.maxSpeakersPerRound"
                                            << "5"
                                            << "5";
        // The per-message limit gets an "x" suffix, while the speaker count above is left bare.
        QTest::newRow("per message") << "autonomous.maxPerUserMessage"
                                     << "12"
                                     << "12x";
        // Cooldown milliseconds are divided by 1000 and shown with one decimal: 5000 gives 5.0s
        // and 1500 gives 1.5s.
        QTest::newRow("cooldown whole") << "autonomous.cooldownMs"
                                        << "5000"
                                        << "5.0s";
        QTest::newRow("cooldown fraction") << "autonomous.cooldownMs"
                                           << "1500"
                                           << "1.5s";
        // Text that is not a number, including the empty string, is returned unchanged.
        QTest::newRow("cooldown letters") << "autonomous.cooldownMs"
                                          << "abc"
                                          << "abc";
        QTest::newRow("cooldown empty") << "autonomous.cooldownMs"
                                        << ""
                                        << "";
        // Timeout milliseconds are divided by 60000 with integer truncation: 180000 gives 3, 90000
        // gives 1 and 59999 gives 0.
        QTest::newRow("timeout minutes") << "cli.timeoutMs"
                                         << "180000"
                                         << "3 min";
        QTest::newRow("timeout truncates") << "cli.timeoutMs"
                                           << "90000"
                                           << "1 min";
        QTest::newRow("timeout under a minute") << "cli.timeoutMs"
                                                << "59999"
                                                << "0 min";
        // Truncation goes toward zero, so -90000 gives -1 rather than -2.
        QTest::newRow("timeout negative toward zero") << "cli.timeoutMs"
                                                      << "-90000"
                                                      << "-1 min";
        // A leading space makes the value fail to parse as a number, so it passes through
        // unchanged, space included.
        QTest::newRow("timeout with a space") << "cli.timeoutMs"
                                              << " 60000"
                                              << " 60000";
        // Keys without a format rule are shown as given.
        QTest::newRow("other key") << "context.maxMessages"
                                   << "50"
                                   << "50";
    }

    void formatting()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(SessionSettingsPresets::formatSettingValue(key, value), expected);
    }
};

QTEST_GUILESS_MAIN(TestSessionSettingsPresets)
#include "tst_SessionSettingsPresets.moc"
