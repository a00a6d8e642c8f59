/*
 * Tests the session creation wizard view model, each on a fresh StorageFixture database. The
 * wizard reads the stored user name and the global settings rows when it is constructed. It moves
 * from Purpose through Agents to NameDescription, keeps the selected agents in selection order
 * with one optional facilitator, and holds setting overrides only where they differ from the
 * inherited value. create() hands the result to a SessionListViewModel, which writes the session,
 * its members and its per-session settings.
 */
#include "app/AnalyticsManager.h"
#include "app/AppViewModel.h"
#include "connectors/ProcessManager.h"
#include "support/StorageFixture.h"
#include "ui/SessionTestDoubles.h"
#include "ui/sessions/SessionCreationWizardViewModel.h"

#include <QSignalSpy>
#include <QTest>

using Overrides = QHash<QString, QString>;
using Step = SessionCreationWizardViewModel::Step;

namespace {

// Keys shared by several tests; with no global row present at construction, kTimeout inherits
// 180000, as numberFields and bindingsAgainstInheritedValues check.
const QString kDepth = QStringLiteral("autonomous.maxRecursionDepth");
const QString kReactions = QStringLiteral("reactions.enabled");
const QString kTimeout = QStringLiteral("cli.timeoutMs");

} // namespace

class TestSessionCreationWizardViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsFromTheStoredUserName()
    {
        StorageFixture s;
        // A throwaway wizard built before any name is stored reports an empty user name.
        QCOMPARE(SessionCreationWizardViewModel(s.manager()).userName(), QString());
        s.manager().settings().set(QStringLiteral("onboarding.userName"), QStringLiteral("Mika"));
        // The name is checked on a wizard constructed after the onboarding row exists.
        SessionCreationWizardViewModel wizard(s.manager());
        QCOMPARE(wizard.userName(), QStringLiteral("Mika"));
        // A fresh wizard starts on the first step with the FreeChat purpose and no overrides.
        QCOMPARE(wizard.currentStep(), Step::Purpose);
        QCOMPARE(wizard.selectedPurpose(), SessionPurpose::FreeChat);
        QVERIFY(wizard.settingsOverrides().isEmpty());
    }

    void stepsAndCanProceed()
    {
        StorageFixture s;
        SessionCreationWizardViewModel wizard(s.manager());
        // FreeChat on the Purpose step needs nothing more to proceed.
        QVERIFY(wizard.canProceed());
        wizard.setSelectedPurpose(SessionPurpose::Custom);
        // A Custom purpose blocks proceeding until its instruction has a non-blank character.
        QVERIFY(!wizard.canProceed());
        // Space, newline, ideographic space U+3000 and tab all count as blank, so the check must
        // trim Unicode whitespace, not just ASCII.
        wizard.setCustomSystemInstruction(QStringLiteral(" \n\u3000\t"));
        QVERIFY(!wizard.canProceed());
        // Surrounding whitespace is accepted once a visible character remains.
        wizard.setCustomSystemInstruction(QStringLiteral("  x "));
        QVERIFY(wizard.canProceed());

        // back() on the first step leaves the wizard on Purpose.
        wizard.back();
        QCOMPARE(wizard.currentStep(), Step::Purpose);
        wizard.next();
        QCOMPARE(wizard.currentStep(), Step::Agents);
        // The Agents step needs at least one selected agent.
        QVERIFY(!wizard.canProceed());
        wizard.toggleAgent(QStringLiteral("A1"));
        QVERIFY(wizard.canProceed());
        wizard.setFacilitatorId(std::nullopt);
        // Having no facilitator does not block the Agents step.
        QVERIFY(wizard.canProceed()); // no facilitator needed
        wizard.next();
        // The step after Agents can proceed with its defaults.
        QVERIFY(wizard.canProceed());
        wizard.next();
        QCOMPARE(wizard.currentStep(), Step::NameDescription);
        QVERIFY(wizard.canProceed());
        // The spy is created just before the final next() so that it counts only that call.
        QSignalSpy stepChanged(&wizard, &SessionCreationWizardViewModel::currentStepChanged);
        // next() on the last step neither moves nor emits currentStepChanged.
        wizard.next();
        QCOMPARE(wizard.currentStep(), Step::NameDescription);
        QCOMPARE(stepChanged.size(), 0);
    }

    void facilitatorFollowsSelectionOrder()
    {
        StorageFixture s;
        SessionCreationWizardViewModel wizard(s.manager());
        wizard.toggleAgent(QStringLiteral("C"));
        wizard.toggleAgent(QStringLiteral("A"));
        wizard.toggleAgent(QStringLiteral("B"));
        // Selection order is kept as clicked, not sorted.
        QCOMPARE(wizard.selectedAgentIds(), (QStringList {"C", "A", "B"}));
        // The first selected agent becomes the facilitator without a toggleFacilitator call.
        QCOMPARE(wizard.facilitatorId(), QStringLiteral("C"));

        // Deselecting the facilitator hands the crown to the earliest-selected remaining agent.
        wizard.toggleAgent(QStringLiteral("C"));
        QCOMPARE(wizard.facilitatorId(), QStringLiteral("A"));
        // The crown changes the facilitator only; switched off, it stays off until the
        // selection changes.
        wizard.toggleFacilitator(QStringLiteral("B"));
        // Toggling the crown on another selected agent moves the facilitator to it.
        QCOMPARE(wizard.facilitatorId(), QStringLiteral("B"));
        wizard.toggleFacilitator(QStringLiteral("B"));
        // Toggling the current facilitator again leaves none.
        QCOMPARE(wizard.facilitatorId(), std::nullopt);
        wizard.toggleAgent(QStringLiteral("D"));
        // Adding D is a selection change, so the earliest remaining agent A becomes facilitator
        // again rather than D or B.
        QCOMPARE(wizard.facilitatorId(), QStringLiteral("A"));
        wizard.clearSelection();
        // clearSelection empties both the agent list and the facilitator.
        QCOMPARE(wizard.facilitatorId(), std::nullopt);
        QVERIFY(wizard.selectedAgentIds().isEmpty());
    }

    // Getters return an override if one exists, else the inherited value (global row at
    // construction or built-in default), else the caller's fallback.
    void bindingsAgainstInheritedValues()
    {
        StorageFixture s;
        // These rows are written before construction, so the wizard inherits reactions = false and
        // depth = 3.
        s.manager().settings().set(kReactions, QStringLiteral("false"));
        s.manager().settings().set(kDepth, QStringLiteral("3"));
        SessionCreationWizardViewModel wizard(s.manager());
        // A global row changed after the wizard opened is not seen.
        s.manager().settings().set(kTimeout, QStringLiteral("60000"));

        // The fallback true is ignored because an inherited value exists.
        QCOMPARE(wizard.boolValue(kReactions, true), false);
        QCOMPARE(wizard.intValue(kDepth, 1), 3);
        // The 60000 row came after construction, so the built-in 180000 is shown.
        QCOMPARE(wizard.numericText(kTimeout), QStringLiteral("180000"));
        // For unknown keys, bool and int getters return the fallback, while numericText returns an
        // empty string.
        QCOMPARE(wizard.boolValue(QStringLiteral("unknown.flag"), true), true);
        QCOMPARE(wizard.intValue(QStringLiteral("unknown.number"), 7), 7);
        QCOMPARE(wizard.numericText(QStringLiteral("unknown.number")), QString());

        // Setting the inherited value leaves no override; anything else is stored.
        wizard.setBoolValue(kReactions, false, true);
        QVERIFY(wizard.settingsOverrides().isEmpty());
        // true differs from the inherited false, so it is stored as the text "true".
        wizard.setBoolValue(kReactions, true, true);
        QCOMPARE(wizard.settingsOverrides().value(kReactions), QStringLiteral("true"));
        wizard.setBoolValue(kReactions, false, true);
        // Returning to the inherited value removes the key rather than storing "false".
        QVERIFY(!wizard.settingsOverrides().contains(kReactions));

        // The comparison is against the inherited 3, not the default 1, so 1 becomes an override
        // and 3 clears it.
        wizard.setIntValue(kDepth, 1, 1, 0, 5);
        QCOMPARE(wizard.settingsOverrides().value(kDepth), QStringLiteral("1"));
        QCOMPARE(wizard.intValue(kDepth, 1), 1);
        wizard.setIntValue(kDepth, 3, 1, 0, 5);
        QVERIFY(wizard.settingsOverrides().isEmpty());
        // An override that is not a number falls through to the inherited value.
        wizard.setSettingsOverrides({{kDepth, QStringLiteral("1.5")}});
        // setSettingsOverrides puts raw text in place; "1.5" is not an integer, so intValue falls
        // back to the inherited 3, not to the fallback 1.
        QCOMPARE(wizard.intValue(kDepth, 1), 3);
    }

    // Every row first stores an override of 5, then sets the value with default 2 and range 1 to
    // 10.
    void clamping_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("stored"); // empty: no override

        // 25 is clamped to the maximum, 10.
        QTest::newRow("above the range") << qint64(25) << QStringLiteral("10");
        // -4 is clamped to the minimum, 1.
        QTest::newRow("below the range") << qint64(-4) << QStringLiteral("1");
        QTest::newRow("inside") << qint64(7) << QStringLiteral("7");
        // 2 equals the inherited default here, so the earlier override of 5 is removed.
        QTest::newRow("the default") << qint64(2) << QString();
    }

    void clamping()
    {
        QFETCH(qint64, value);
        QFETCH(QString, stored);
        StorageFixture s;
        SessionCreationWizardViewModel wizard(s.manager());
        const QString key = QStringLiteral("autonomous.maxSpeakersPerRound");
        // Seeding an override of 5 lets each row show replacement as well as removal.
        wizard.setIntValue(key, 5, 2, 1, 10);
        wizard.setIntValue(key, value, 2, 1, 10);
        QCOMPARE(wizard.settingsOverrides().value(key), stored);
        // Presence is checked separately because value() also returns an empty string for a
        // missing key.
        QCOMPARE(wizard.settingsOverrides().contains(key), !stored.isEmpty());
    }

    // Typed text is reduced to decimal digits from any script, each mapped to ASCII; the result
    // then goes through the same inherited-value comparison.
    void numberFields_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: no override

        QTest::newRow("letters dropped") << QStringLiteral("12a3") << QStringLiteral("123");
        QTest::newRow("full-width digits") << QStringLiteral("１２０００") << QStringLiteral("12000");
        // Arabic-Indic three and zero become "30".
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("\u0663\u0660") << QStringLiteral("30");
        // The second character lies outside the Basic Multilingual Plane and is a surrogate pair
        // in QString, so the filter must handle pairs.
        QTest::newRow("mathematical digits") << QStringLiteral("4\U0001D7CE") << QStringLiteral("40");
        // Numerals that are not decimal digits (fraction, Roman numeral, superscript) are dropped,
        // leaving only 5.
        QTest::newRow("other numerals dropped") << QStringLiteral("½5Ⅻ²") << QStringLiteral("5");
        // The sign, comma and decimal point are dropped, so "-1,500.0" becomes 15000, not 1500.
        QTest::newRow("sign and separators dropped") << QStringLiteral("-1,500.0") << QStringLiteral("15000");
        // When no digit survives, the earlier override of 999 is kept rather than cleared.
        QTest::newRow("nothing left keeps the override") << QStringLiteral("abc") << QStringLiteral("999");
        QTest::newRow("empty keeps the override") << QString() << QStringLiteral("999");
        // Text equal to the inherited 180000 removes the override, whatever script the digits were
        // typed in.
        QTest::newRow("the inherited value") << QStringLiteral("180000") << QString();
        QTest::newRow("the inherited value in full width") << QStringLiteral("１８００００") << QString();
    }

    void numberFields()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        StorageFixture s;
        SessionCreationWizardViewModel wizard(s.manager());
        // The seeded 999 shows whether each row keeps, replaces or removes an override.
        wizard.setNumericText(kTimeout, QStringLiteral("999"));
        wizard.setNumericText(kTimeout, typed);
        QCOMPARE(wizard.settingsOverrides().value(kTimeout), stored);
        // With no override, the field shows the inherited 180000.
        QCOMPARE(wizard.numericText(kTimeout), stored.isEmpty() ? QStringLiteral("180000") : stored);
    }

    void settingDiffs()
    {
        StorageFixture s;
        // This global row, present at construction, is the inherited value for
        // context.maxMessages.
        s.manager().settings().set(QStringLiteral("context.maxMessages"), QStringLiteral("40"));
        SessionCreationWizardViewModel wizard(s.manager());
        wizard.setSettingsOverrides({
            {kTimeout, QStringLiteral("300000")},
            {QStringLiteral("message.maxCharacters"), QStringLiteral("1000")},
            {QStringLiteral("autonomous.cooldownMs"), QStringLiteral("5000")}, // equal: no row
            {QStringLiteral("context.maxMessages"), QStringLiteral("30")}, // the default, not the global row
            {kReactions, QStringLiteral("false")}, // no short label
            {QStringLiteral("purpose.customSystemInstruction"), QStringLiteral("x")},
        });
        // The old column is the inherited value: 40 from the global row, then 180000 ms and 300000
        // ms shown as 3 min and 5 min, then 2500 shown with a chars unit. The reactions key and
        // the instruction key produce no rows.
        const QList<SessionSettingDiff> expected {
            {QStringLiteral("context.maxMessages"), QStringLiteral("コンテキスト"), QStringLiteral("40"),
                QStringLiteral("30")},
            {kTimeout, QStringLiteral("タイムアウト"), QStringLiteral("3 min"), QStringLiteral("5 min")},
            {QStringLiteral("message.maxCharacters"), QStringLiteral("最大文字数"),
                QStringLiteral("2500 chars"), QStringLiteral("1000 chars")},
        };
        QCOMPARE(wizard.settingDiffs(), expected);
    }

    // create() on a filled wizard: a default title, untrimmed description, trimmed instruction
    // saved as a session setting, and members with the earliest-selected agent as facilitator.
    void handOver()
    {
        StorageFixture s;
        // Three agents with increasing creation times; only A1 and A3 are selected below.
        s.addAgent(QStringLiteral("A1"), QStringLiteral("Aki"), QStringLiteral("2026-01-01 00:00:00"));
        s.addAgent(QStringLiteral("A2"), QStringLiteral("Ben"), QStringLiteral("2026-01-01 00:00:01"));
        s.addAgent(QStringLiteral("A3"), QStringLiteral("Cho"), QStringLiteral("2026-01-01 00:00:02"));
        RecordingAnalyticsClient client;
        AnalyticsManager analytics(s.manager().settings(), client);
        AppViewModel app(s.manager());
        ProcessManager processes;
        NotesOnlyRunner runner(s.db().path() + QStringLiteral(".notes"));
        // The list view model that create() writes through.
        SessionListViewModel list(app, analytics, processes, runner);

        SessionCreationWizardViewModel wizard(s.manager());
        wizard.setSelectedPurpose(SessionPurpose::Custom);
        // The instruction is wrapped in a newline, spaces and an ideographic space; it is stored
        // trimmed.
        wizard.setCustomSystemInstruction(QStringLiteral("\n 議事録を取る \u3000"));
        // A3 is selected first, so it is the facilitator even though A1 is stored before it.
        wizard.toggleAgent(QStringLiteral("A3"));
        wizard.toggleAgent(QStringLiteral("A1"));
        // The description keeps its surrounding spaces when stored.
        wizard.setSessionDescription(QStringLiteral(" d "));
        wizard.setUserName(QStringLiteral("me"));
        wizard.setSettingsOverrides({{kTimeout, QStringLiteral("300000")}});
        const auto created = wizard.create(list, app.agents());
        QVERIFY(created.succeeded());

        const auto session = s.manager().sessions().getSession(created.sessionId);
        QVERIFY(session);
        // A wizard with no title set produces "New Chat".
        QCOMPARE(session->title, QStringLiteral("New Chat"));
        QCOMPARE(session->description, QStringLiteral(" d "));
        QCOMPARE(session->userName, QStringLiteral("me"));
        QCOMPARE(session->purpose, SessionPurpose::Custom);
        // The conversation style is Normal when the wizard never sets one.
        QCOMPARE(session->conversationStyle, ConversationStyle::Normal);
        // Members in the order of the agent list; the earliest-selected is the facilitator.
        const auto rows = s.db().query(
            QStringLiteral(
                "SELECT agent_id, is_facilitator FROM session_agents WHERE session_id = ? ORDER BY rowid"),
            {SQLiteValue::text(created.sessionId)});
        // Only the two selected agents become members; A2 has no row.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(Row::text(rows[0], QStringLiteral("agent_id")), QStringLiteral("A1"));
        QCOMPARE(Row::integer(rows[0], QStringLiteral("is_facilitator")), 0);
        QCOMPARE(Row::text(rows[1], QStringLiteral("agent_id")), QStringLiteral("A3"));
        QCOMPARE(Row::integer(rows[1], QStringLiteral("is_facilitator")), 1);
        // The stored settings are the overrides plus the trimmed instruction under
        // purpose.customSystemInstruction.
        QCOMPARE(s.manager().sessionSettings().getAll(created.sessionId),
            (Overrides {{kTimeout, QStringLiteral("300000")},
                {QStringLiteral("purpose.customSystemInstruction"), QStringLiteral("議事録を取る")}}));

        // A title of blanks is used as typed; a blank instruction adds nothing.
        SessionCreationWizardViewModel second(s.manager());
        second.setTitle(QStringLiteral("  "));
        second.setSelectedPurpose(SessionPurpose::Custom);
        second.setCustomSystemInstruction(QStringLiteral("  "));
        const auto blank = second.create(list, app.agents());
        // The session is still created, and the two-space title is not trimmed.
        QCOMPARE(s.manager().sessions().getSession(blank.sessionId)->title, QStringLiteral("  "));
        QVERIFY(s.manager().sessionSettings().getAll(blank.sessionId).isEmpty());
    }
};

// A GUI-less test main is enough because no widgets are created here.
QTEST_GUILESS_MAIN(TestSessionCreationWizardViewModel)
#include "tst_SessionCreationWizardViewModel.moc"
