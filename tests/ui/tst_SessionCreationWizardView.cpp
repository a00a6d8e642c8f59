/*
 * Drives the session-creation wizard widget through a WizardFixture and checks what each step
 * shows, how the footer buttons and keys move between steps, and what creation writes to the
 * database. Each test builds a fresh fixture, may register agents, and opens the wizard. It then
 * acts through the view model or through QTest mouse and key events, and compares widget state,
 * model state, the fixture's created list and cells read back with SQL. Data-driven tests pair a
 * _data slot that fills a row table with a test slot that reads the rows through QFETCH. The
 * anonymous-namespace helpers find cards by id, report which cards are selected, read a label's
 * text colour and fetch one text cell.
 */
#include "model/SessionSettingsPresets.h"
#include "ui/WizardFixture.h"
#include "ui/common/HelpButton.h"
#include "ui/common/SettingStepper.h"
#include "ui/common/ThemeColors.h"
#include "ui/sessions/AgentSelectionCard.h"
#include "ui/sessions/WizardAgentStep.h"
#include "ui/sessions/WizardChoiceCard.h"
#include "ui/sessions/WizardNameStep.h"
#include "ui/sessions/WizardPurposeStep.h"
#include "ui/sessions/WizardStepIndicator.h"
#include "ui/sessions/WizardStyleStep.h"

#include <QCheckBox>
#include <QFrame>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using Step = SessionCreationWizardViewModel::Step;

namespace {

// Linear scan that returns the first card whose id matches, or nullptr when no card carries that
// id.
WizardChoiceCard *card(const QList<WizardChoiceCard *> &cards, const QString &id)
{
    for (WizardChoiceCard *candidate : cards) {
        if (candidate->id() == id)
            return candidate;
    }
    return nullptr;
}

// Joins the ids of every selected card with commas, in list order. It returns an empty string when
// nothing is selected, so comparing with QString() asserts that no card is highlighted. Two
// highlighted cards would show up as "a,b" instead of a single id.
QString selectedCard(const QList<WizardChoiceCard *> &cards)
{
    QStringList ids;
    for (WizardChoiceCard *candidate : cards) {
        if (candidate->isSelected())
            ids.append(candidate->id());
    }
    return ids.join(QLatin1Char(','));
}

// Reads the WindowText role from the label's palette, which is what the tests compare against
// ThemeColors tokens.
QColor textColour(QLabel *label)
{
    return label->palette().color(QPalette::WindowText);
}

// Runs the query and returns the first column of the first row as text. It yields the marker "<no
// row>" when nothing matched and "<null>" for an SQL NULL, so a failed QCOMPARE shows which case
// happened instead of an ambiguous empty string.
QString stored(WizardFixture &f, const QString &sql)
{
    const auto row = f.storage.db().queryFirst(sql);
    if (!row)
        return QStringLiteral("<no row>");
    return row->cbegin()->asText().value_or(QStringLiteral("<null>"));
}

} // namespace

// QtTest object whose private slots are the test functions; QTEST_MAIN at the bottom runs them in
// declaration order.
class TestSessionCreationWizardView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows cover the first, a middle and the last indicator position, given as the current step
    // index.
    void stepIndicatorFollowsTheStep_data()
    {
        QTest::addColumn<int>("current");
        QTest::newRow("fresh wizard") << 0;
        QTest::newRow("style step") << 2;
        QTest::newRow("last step") << 3;
    }
    void stepIndicatorFollowsTheStep()
    {
        QFETCH(int, current);
        WizardFixture f;
        f.open();
        // Casts the row's integer to Step, so the enum's values must line up with indicator
        // indices 0 to 3.
        f.wizard->model().setCurrentStep(Step(current));
        WizardStepIndicator *indicator = f.wizard->indicator();
        // Expected caption for each of the four indicator positions, in order.
        const QStringList labels {"タイプ", "エージェント", "スタイル", "名前"};
        // Connector lines not yet passed use the secondary text colour at 30% alpha.
        const QColor grey = [] {
            QColor colour = ThemeColors::current(ColorToken::SecondaryText);
            colour.setAlphaF(0.3);
            return colour;
        }();
        // For each position, the marker state is done, current or later relative to the current
        // step. The marker always carries a pixmap, only the current caption is DemiBold, and
        // captions up to and including the current one use the Text colour while later ones use
        // SecondaryText.
        for (int index = 0; index < indicator->count(); ++index) {
            const QString where = QStringLiteral("step %1").arg(index);
            QCOMPARE(indicator->label(index)->text(), labels.at(index));
            const QString state = indicator->markerLabel(index)->property("state").toString();
            QCOMPARE(state,
                index < current        ? QStringLiteral("done")
                    : index == current ? QStringLiteral("current")
                                       : QStringLiteral("later"));
            QVERIFY2(!indicator->markerLabel(index)->pixmap().isNull(), qPrintable(where));
            QCOMPARE(
                indicator->label(index)->font().weight(), index == current ? QFont::DemiBold : QFont::Normal);
            QCOMPARE(textColour(indicator->label(index)),
                ThemeColors::current(index <= current ? ColorToken::Text : ColorToken::SecondaryText));
            if (index < 3) {
                QCOMPARE(indicator->lineColor(index),
                    index < current ? ThemeColors::current(ColorToken::Green) : grey);
                QVERIFY(indicator->line(index)->maximumWidth() == 40);
            }
        }
        // A finished first step switches its marker symbol to the filled checkmark; the
        // fresh-wizard row has nothing finished, so it skips this check.
        if (current > 0) {
            QCOMPARE(indicator->markerLabel(0)->property("symbol").toString(),
                QStringLiteral("checkmark.circle.fill"));
        }
    }

    void purposeCardsAndCustomBlock()
    {
        WizardFixture f;
        f.open();
        WizardPurposeStep *step = f.wizard->purposeStep();
        QVERIFY(step->isVisible());
        // Ten purpose cards with custom last, free_chat preselected, and the first card named
        // after the FreeChat display name.
        QCOMPARE(step->cards().size(), 10);
        QCOMPARE(step->cards().last()->id(), QStringLiteral("custom"));
        QCOMPARE(selectedCard(step->cards()), QStringLiteral("free_chat"));
        QCOMPARE(step->cards().first()->name(), SessionPurpose(SessionPurpose::FreeChat).displayName());
        QVERIFY(!step->customBlock()->isVisible());
        QVERIFY(f.wizard->rightButton()->isEnabled());

        // Choosing custom reveals the instruction block and an orange hint, and disables the right
        // button until an instruction is entered.
        QTest::mouseClick(card(step->cards(), QStringLiteral("custom")), Qt::LeftButton);
        QCOMPARE(f.wizard->model().selectedPurpose(), SessionPurpose(SessionPurpose::Custom));
        QCOMPARE(selectedCard(step->cards()), QStringLiteral("custom"));
        QVERIFY(step->customBlock()->isVisible());
        QVERIFY(step->hint()->isVisible());
        QCOMPARE(step->hint()->text(), QStringLiteral("セッションの目的や指示を入力してください"));
        QCOMPARE(textColour(step->hint()), ThemeColors::current(ColorToken::Orange));
        QVERIFY(!f.wizard->rightButton()->isEnabled());

        // Three spaces count as blank, so the hint stays and the button stays disabled; the
        // emptiness check ignores whitespace.
        QTest::keyClicks(step->instructionEditor(), QStringLiteral("   "));
        QVERIFY(step->hint()->isVisible());
        QVERIFY(!f.wizard->rightButton()->isEnabled());
        // Once visible characters are added, the hint hides and the button enables.
        WizardFixture::type(step->instructionEditor(), QStringLiteral("議題"));
        QVERIFY(!step->hint()->isVisible());
        QVERIFY(f.wizard->rightButton()->isEnabled());

        // Another purpose hides the block; the text waits in the model for the custom card.
        QTest::mouseClick(card(step->cards(), QStringLiteral("brainstorm")), Qt::LeftButton);
        QVERIFY(!step->customBlock()->isVisible());
        QVERIFY(f.wizard->rightButton()->isEnabled());
        QTest::mouseClick(card(step->cards(), QStringLiteral("custom")), Qt::LeftButton);
        // The leading spaces come back with the text, so the instruction is kept as typed here;
        // the trimmed form only appears in storage, as creatingReadsTheStepsBack shows.
        QCOMPARE(step->instructionEditor()->toPlainText(), QStringLiteral("   議題"));
    }

    // One agent is registered so that the agents step can be completed.
    void footerFollowsTheStep()
    {
        WizardFixture f;
        f.addAgent(QStringLiteral("A1"), QStringLiteral("アキラ"));
        f.open();
        QCOMPARE(f.wizard->leftButton()->text(), QStringLiteral("キャンセル"));
        QCOMPARE(f.wizard->rightButton()->text(), QStringLiteral("次へ"));
        // Neither footer button is autoDefault, so Return is left to the wizard's own key handling
        // exercised in keys rather than pressing a focused button.
        QVERIFY(!f.wizard->leftButton()->autoDefault() && !f.wizard->rightButton()->autoDefault());

        QTest::mouseClick(f.wizard->rightButton(), Qt::LeftButton);
        QCOMPARE(f.wizard->model().currentStep(), Step::Agents);
        QCOMPARE(f.wizard->currentBody(), f.wizard->agentStep());
        QVERIFY(f.wizard->agentStep()->isVisible() && !f.wizard->purposeStep()->isVisible());
        QCOMPARE(f.wizard->leftButton()->text(), QStringLiteral("戻る"));
        // The agents step keeps the right button disabled until at least one agent is chosen;
        // toggling through the model updates the button directly.
        QVERIFY(!f.wizard->rightButton()->isEnabled());
        f.wizard->model().toggleAgent(QStringLiteral("A1"));
        QVERIFY(f.wizard->rightButton()->isEnabled());

        // Two clicks go from Agents through Style to NameDescription, because the style step
        // starts with a preset and does not block.
        QTest::mouseClick(f.wizard->rightButton(), Qt::LeftButton);
        QTest::mouseClick(f.wizard->rightButton(), Qt::LeftButton);
        QCOMPARE(f.wizard->model().currentStep(), Step::NameDescription);
        QCOMPARE(f.wizard->rightButton()->text(), QStringLiteral("作成"));
        // On the last step the right button is relabelled and enabled even with an empty title,
        // since an empty title falls back to a default, as emptyTitleCreatesNewChat shows.
        QVERIFY(f.wizard->rightButton()->isEnabled());

        // The left button steps back by one on every step after the first.
        QTest::mouseClick(f.wizard->leftButton(), Qt::LeftButton);
        QCOMPARE(f.wizard->model().currentStep(), Step::Style);
        QVERIFY(f.wizard->styleStep()->isVisible());
    }

    void keys_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("custom"); // custom purpose with an instruction
        QTest::addColumn<bool>("agentChosen");
        QTest::addColumn<QString>("focus"); // object name of the focused child
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("outcome"); // "step N", "closed" or "created"
        QTest::addColumn<QString>("text"); // the focused editor's text afterwards, when it is one

        // Modifiers are stored as int to match the column type and are turned back into
        // Qt::KeyboardModifiers in keys.
        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        QTest::newRow("Escape on the first step closes")
            << 0 << false << true << "choiceCard" << int(Qt::Key_Escape) << none << "closed"
            << "";
        QTest::newRow("Escape from the instruction editor closes")
            << 0 << true << true << "instructionEditor" << int(Qt::Key_Escape) << none << "closed"
            << "";
        QTest::newRow("Escape later goes back")
            << 2 << false << true << "customizeButton" << int(Qt::Key_Escape) << none << "step 1"
            << "";
        QTest::newRow("Escape from the title goes back")
            << 3 << false << true << "titleField" << int(Qt::Key_Escape) << none << "step 2"
            << "";
        QTest::newRow("Return on a card moves on")
            << 0 << false << true << "choiceCard" << int(Qt::Key_Return) << none << "step 1"
            << "";
        // A keypad Enter is sent with KeypadModifier, the way real keypad presses arrive.
        QTest::newRow("Enter moves on")
            << 0 << false << true << "choiceCard" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "step 1"
            << "";
        // With no agent chosen the agents step is incomplete, so Return leaves the wizard on step
        // 1.
        QTest::newRow("Return on an incomplete step does nothing")
            << 1 << false << false << "agentSelectionCard" << int(Qt::Key_Return) << none << "step 1"
            << "";
        // The instruction editor is multi-line, so Return inserts a newline after the existing
        // instruction instead of advancing.
        QTest::newRow("Return in the instruction editor breaks the line")
            << 0 << true << true << "instructionEditor" << int(Qt::Key_Return) << none << "step 0"
            << "指示\n";
        QTest::newRow("Return in the description creates")
            << 3 << false << true << "descriptionEditor" << int(Qt::Key_Return) << none << "created"
            << "";
        // Shift+Return in the empty description leaves exactly one newline and keeps the wizard on
        // step 3.
        QTest::newRow("Shift+Return in the description breaks the line")
            << 3 << false << true << "descriptionEditor" << int(Qt::Key_Return) << shift << "step 3"
            << "\n";
        QTest::newRow("Return in the title creates")
            << 3 << false << true << "titleField" << int(Qt::Key_Return) << none << "created"
            << "";
    }
    void keys()
    {
        QFETCH(int, step);
        QFETCH(bool, custom);
        QFETCH(bool, agentChosen);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, outcome);
        QFETCH(QString, text);

        WizardFixture f;
        f.addAgent(QStringLiteral("A1"), QStringLiteral("アキラ"));
        f.open();
        SessionCreationWizardViewModel &model = f.wizard->model();
        // Custom rows also set an instruction, so the purpose step is complete and only the key
        // rule decides the outcome.
        if (custom) {
            model.setSelectedPurpose(SessionPurpose::Custom);
            model.setCustomSystemInstruction(QStringLiteral("指示"));
        }
        // Only the incomplete-step row leaves agentChosen false.
        if (agentChosen)
            model.toggleAgent(QStringLiteral("A1"));
        model.setCurrentStep(Step(step));
        // The target is found by object name inside the current step's body, so those object names
        // are part of what the view must keep. The visibility check confirms that the step was
        // really shown.
        QWidget *target = f.wizard->currentBody()->findChild<QWidget *>(focus);
        QVERIFY2(target && target->isVisible(), qPrintable(focus));
        // Putting the cursor at the end makes an inserted newline follow the existing text, which
        // gives "指示\n" for the instruction row.
        if (auto *editor = qobject_cast<QPlainTextEdit *>(target))
            editor->moveCursor(QTextCursor::End);
        WizardFixture::press(target, key, Qt::KeyboardModifiers(modifiers));

        // Closing may be deferred and may delete the widget, so QTRY_VERIFY waits and accepts
        // either a null pointer or a hidden wizard. Nothing may have been created.
        if (outcome == QLatin1String("closed")) {
            QTRY_VERIFY(!f.wizard || !f.wizard->isVisible());
            QCOMPARE(f.count(QStringLiteral("sessions")), 0);
            QVERIFY(f.created.isEmpty());
        } else if (outcome == QLatin1String("created")) {
            QCOMPARE(f.created.size(), 1);
            QCOMPARE(f.count(QStringLiteral("sessions")), 1);
            QTRY_VERIFY(!f.wizard || !f.wizard->isVisible());
        } else {
            QVERIFY(f.wizard && f.wizard->isVisible());
            QCOMPARE(QStringLiteral("step %1").arg(int(model.currentStep())), outcome);
            QCOMPARE(f.count(QStringLiteral("sessions")), 0);
        }
        // Text is only checked in rows that name a plain-text editor, which are the only rows
        // where the cast yields an editor.
        if (!text.isEmpty())
            QCOMPARE(qobject_cast<QPlainTextEdit *>(target)->toPlainText(), text);
    }

    void returnCommittingACompositionPressesNothing()
    {
        WizardFixture f;
        f.open();
        f.wizard->model().setCurrentStep(Step::NameDescription);
        QLineEdit *title = f.wizard->nameStep()->titleField();
        title->setFocus();
        // A preedit string with no commit models an input-method composition in progress; Return
        // during it must neither close the wizard nor create a session.
        QInputMethodEvent composing(QStringLiteral("かいぎ"), {});
        QApplication::sendEvent(title, &composing);
        QTest::keyClick(title, Qt::Key_Return);
        QVERIFY(f.wizard->isVisible());
        QCOMPARE(f.count(QStringLiteral("sessions")), 0);

        // An event with only a commit string ends the composition, and the committed text reaches
        // the model's title.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("会議"));
        QApplication::sendEvent(title, &commit);
        QCOMPARE(f.wizard->model().title(), QStringLiteral("会議"));
        // With the composition finished, Return on the title creates the session with the
        // committed title.
        QTest::keyClick(title, Qt::Key_Return);
        QCOMPARE(f.created.size(), 1);
        QCOMPARE(stored(f, QStringLiteral("SELECT title FROM sessions")), QStringLiteral("会議"));
    }

    void creatingReadsTheStepsBack()
    {
        WizardFixture f;
        f.addAgent(QStringLiteral("A1"), QStringLiteral("アキラ"));
        f.addAgent(QStringLiteral("A2"), QStringLiteral("さくら"));
        f.addAgent(QStringLiteral("A3"), QStringLiteral("ハルト"));
        f.open();
        SessionCreationWizardView *wizard = f.wizard;

        QTest::mouseClick(card(wizard->purposeStep()->cards(), QStringLiteral("custom")), Qt::LeftButton);
        // The surrounding spaces are typed on purpose, because the stored instruction is checked
        // later in trimmed form.
        WizardFixture::type(wizard->purposeStep()->instructionEditor(), QStringLiteral("  設計を詰める  "));
        QTest::mouseClick(wizard->rightButton(), Qt::LeftButton);

        // Chosen in the order A3, A1: A3 leads; the members are stored in the list's order.
        QTest::mouseClick(wizard->agentStep()->card(QStringLiteral("A3")), Qt::LeftButton);
        QTest::mouseClick(wizard->agentStep()->card(QStringLiteral("A1")), Qt::LeftButton);
        QTest::mouseClick(wizard->rightButton(), Qt::LeftButton);

        // The deep preset is chosen so its overrides can be checked in session_settings
        // afterwards.
        QTest::mouseClick(card(wizard->styleStep()->presetCards(), QStringLiteral("deep")), Qt::LeftButton);
        QTest::mouseClick(wizard->rightButton(), Qt::LeftButton);

        QLineEdit *title = wizard->nameStep()->titleField();
        WizardFixture::type(title, QStringLiteral("設計レビュー"));
        WizardFixture::type(wizard->nameStep()->descriptionEditor(), QStringLiteral("一行目"));
        // Shift+Return in the description inserts a line break, which is stored as "\n" between
        // the two typed lines.
        WizardFixture::press(wizard->nameStep()->descriptionEditor(), Qt::Key_Return, Qt::ShiftModifier);
        WizardFixture::type(wizard->nameStep()->descriptionEditor(), QStringLiteral("二行目"));
        QTest::mouseClick(wizard->rightButton(), Qt::LeftButton);

        QCOMPARE(f.created.size(), 1);
        const QString id = f.created.first();
        // After creation the wizard object goes away entirely, and the guarded pointer reads null.
        QTRY_VERIFY(!f.wizard);
        QCOMPARE(stored(f, QStringLiteral("SELECT title FROM sessions WHERE id = '%1'").arg(id)),
            QStringLiteral("設計レビュー"));
        QCOMPARE(
            stored(f, QStringLiteral("SELECT description FROM sessions")), QStringLiteral("一行目\n二行目"));
        QCOMPARE(stored(f, QStringLiteral("SELECT purpose FROM sessions")), QStringLiteral("custom"));
        // The conversation_style column still reads normal after choosing the deep preset, so the
        // preset does not change this column.
        QCOMPARE(
            stored(f, QStringLiteral("SELECT conversation_style FROM sessions")), QStringLiteral("normal"));
        // Concatenating in rowid order gives insertion order, A1 before A3, even though A3 was
        // clicked first.
        QCOMPARE(stored(f,
                     QStringLiteral("SELECT group_concat(agent_id, ',') FROM (SELECT agent_id FROM "
                                    "session_agents ORDER BY rowid)")),
            QStringLiteral("A1,A3"));
        QCOMPARE(stored(f, QStringLiteral("SELECT agent_id FROM session_agents WHERE is_facilitator = 1")),
            QStringLiteral("A3"));
        QCOMPARE(stored(f,
                     QStringLiteral(
                         "SELECT value FROM session_settings WHERE key = 'purpose.customSystemInstruction'")),
            QStringLiteral("設計を詰める"));
        const auto deep = SessionSettingsPresets::find(QStringLiteral("deep"));
        QVERIFY(deep);
        // One row per deep override plus one extra, the custom instruction key; a preset with n
        // overrides yields n + 1 rows.
        QCOMPARE(f.count(QStringLiteral("session_settings")), int(deep->overrides.size()) + 1);
        // Each override of the preset is stored under its own key with its value unchanged.
        for (auto it = deep->overrides.cbegin(); it != deep->overrides.cend(); ++it) {
            QCOMPARE(stored(f,
                         QStringLiteral("SELECT value FROM session_settings WHERE key = '%1'").arg(it.key())),
                it.value());
        }
    }

    void emptyTitleCreatesNewChat()
    {
        WizardFixture f;
        f.open();
        f.wizard->model().setCurrentStep(Step::NameDescription);
        // Creating with an empty title and no agents is allowed: the title falls back to "New
        // Chat" and no session_agents rows are written.
        QTest::mouseClick(f.wizard->rightButton(), Qt::LeftButton);
        QCOMPARE(f.created.size(), 1);
        QCOMPARE(stored(f, QStringLiteral("SELECT title FROM sessions")), QStringLiteral("New Chat"));
        QCOMPARE(f.count(QStringLiteral("session_agents")), 0);
    }

    void failedCreationKeepsTheWizardOpen()
    {
        WizardFixture f;
        f.addAgent(QStringLiteral("A1"), QStringLiteral("アキラ"));
        // The fixture offers an agent that is not in storage, so linking it makes creation fail.
        f.offerUnstored(QStringLiteral("GONE"), QStringLiteral("消えた人"));
        f.open();
        SessionCreationWizardViewModel &model = f.wizard->model();
        model.setSelectedAgentIds({QStringLiteral("A1"), QStringLiteral("GONE")});
        model.setTitle(QStringLiteral("残る題名"));
        model.setCurrentStep(Step::NameDescription);
        QVERIFY(!f.wizard->failureWarning()->isVisible());

        // The failed attempt keeps the wizard open, shows the warning with its title and a
        // non-empty detail, and leaves neither a sessions nor a session_agents row behind.
        QTest::mouseClick(f.wizard->rightButton(), Qt::LeftButton);
        QVERIFY(f.wizard->isVisible());
        QVERIFY(f.created.isEmpty());
        QVERIFY(f.wizard->failureWarning()->isVisible());
        QCOMPARE(f.wizard->failureWarning()->findChild<QLabel *>(QStringLiteral("failureTitle"))->text(),
            QStringLiteral("セッションを作成できませんでした"));
        QVERIFY(f.wizard->failureDetail()->isVisible());
        QVERIFY(!f.wizard->failureDetail()->text().isEmpty());
        QCOMPARE(f.count(QStringLiteral("sessions")), 0);
        QCOMPARE(f.count(QStringLiteral("session_agents")), 0);
        // The choices are still there to change and try again.
        QCOMPARE(model.currentStep(), Step::NameDescription);
        QCOMPARE(f.wizard->nameStep()->titleField()->text(), QStringLiteral("残る題名"));

        // Dropping the unknown agent and pressing again succeeds, so a failure does not block
        // later attempts.
        model.setSelectedAgentIds({QStringLiteral("A1")});
        QTest::mouseClick(f.wizard->rightButton(), Qt::LeftButton);
        QCOMPARE(f.created.size(), 1);
        QCOMPARE(f.count(QStringLiteral("sessions")), 1);
    }

    void presetCardsAndDifferenceBox()
    {
        WizardFixture f;
        f.open();
        SessionCreationWizardViewModel &model = f.wizard->model();
        model.setCurrentStep(Step::Style);
        WizardStyleStep *step = f.wizard->styleStep();
        // Five preset cards, with standard selected and the defaults box shown.
        QCOMPARE(step->presetCards().size(), 5);
        QCOMPARE(selectedCard(step->presetCards()), QStringLiteral("standard"));
        QCOMPARE(step->box(), WizardStyleStep::Box::Defaults);
        QCOMPARE(step->defaultsBox()->findChild<QLabel *>(QStringLiteral("defaultsText"))->text(),
            QStringLiteral("すべてデフォルト値を使用します"));

        QTest::mouseClick(card(step->presetCards(), QStringLiteral("deep")), Qt::LeftButton);
        QCOMPARE(selectedCard(step->presetCards()), QStringLiteral("deep"));
        QCOMPARE(step->box(), WizardStyleStep::Box::Differences);
        QCOMPARE(step->differenceHeader()->text(), QStringLiteral("「じっくり」の設定:"));
        const QStringList rows = step->differenceRows();
        // Deep shows eight difference rows, each formatted as "label|default|current", and their
        // labels are in sorted order.
        QCOMPARE(rows.size(), 8);
        QStringList labels;
        for (const QString &row : rows)
            labels.append(row.section(QLatin1Char('|'), 0, 0));
        QStringList sorted = labels;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(labels, sorted);
        const SessionSettingDiff first = model.settingDiffs().first();
        // The first row matches the first entry of model.settingDiffs, so the rows follow that
        // list's order.
        QCOMPARE(rows.first(), first.label + '|' + first.defaultFormatted + '|' + first.currentFormatted);

        // One setting off the preset: no card, the custom header.
        model.setIntValue(QStringLiteral("autonomous.maxRecursionDepth"), 4, 1, 0, 5);
        // Moving one value away from deep's set means no preset matches, so no card is highlighted
        // and the header switches to the custom text.
        QCOMPARE(selectedCard(step->presetCards()), QString());
        QCOMPARE(step->differenceHeader()->text(), QStringLiteral("カスタム設定:"));

        // A setting no preset sets leaves the standard card and the defaults box.
        QTest::mouseClick(card(step->presetCards(), QStringLiteral("standard")), Qt::LeftButton);
        // Clicking standard clears every override.
        QVERIFY(model.settingsOverrides().isEmpty());
        model.setBoolValue(QStringLiteral("reactions.enabled"), false, true);
        QCOMPARE(selectedCard(step->presetCards()), QStringLiteral("standard"));
        QCOMPARE(step->box(), WizardStyleStep::Box::Defaults);

        // Quiet with its six differing values set back: overrides that differ from nothing.
        QTest::mouseClick(card(step->presetCards(), QStringLiteral("quiet")), Qt::LeftButton);
        const auto quiet = SessionSettingsPresets::find(QStringLiteral("quiet"));
        for (auto it = quiet->overrides.cbegin(); it != quiet->overrides.cend(); ++it) {
            // Only keys with an inherited value that differs from quiet's value are rewritten,
            // with the inherited value as text.
            if (const auto inherited = model.inheritedValue(it.key()); inherited && *inherited != it.value())
                model.setNumericText(it.key(), *inherited);
        }
        QVERIFY(!model.settingsOverrides().isEmpty());
        // The overrides remain but match their inherited values, so neither the defaults box nor
        // the difference box is shown.
        QCOMPARE(step->box(), WizardStyleStep::Box::None);
        QVERIFY(!step->defaultsBox()->isVisible() && !step->differenceBox()->isVisible());
    }

    void customizationRowsEditTheOverrides()
    {
        WizardFixture f;
        f.open();
        SessionCreationWizardViewModel &model = f.wizard->model();
        model.setCurrentStep(Step::Style);
        WizardStyleStep *step = f.wizard->styleStep();
        // The customization panel stays hidden until the customize button sets showCustomization
        // on the model.
        QVERIFY(!step->customizationPanel()->isVisible());
        QTest::mouseClick(step->customizeButton(), Qt::LeftButton);
        QVERIFY(model.showCustomization());
        QVERIFY(step->customizationPanel()->isVisible());

        QCheckBox *reactions = step->toggle(QStringLiteral("reactions.enabled"));
        QVERIFY(reactions->isChecked());
        // Unchecking reactions stores the override "false". Checking it again removes the key
        // rather than storing "true", because the value is back at its default.
        reactions->click();
        QCOMPARE(
            model.settingsOverrides().value(QStringLiteral("reactions.enabled")), QStringLiteral("false"));
        reactions->click();
        QVERIFY(!model.settingsOverrides().contains(QStringLiteral("reactions.enabled")));

        SettingStepper *depth = step->stepper(QStringLiteral("autonomous.maxRecursionDepth"));
        QCOMPARE(depth->value(), 1);
        // Seven steps up from 1 stop at 5, so the stepper clamps at its maximum and the override
        // records the clamped value.
        for (int i = 0; i < 7; ++i)
            depth->stepUp();
        QCOMPARE(depth->value(), 5);
        QCOMPARE(model.settingsOverrides().value(QStringLiteral("autonomous.maxRecursionDepth")),
            QStringLiteral("5"));
        QCOMPARE(step->stepper(QStringLiteral("context.maxMessages"))->value(), 30);
        // This stepper moves by 5, from 30 to 35.
        step->stepper(QStringLiteral("context.maxMessages"))->stepUp();
        QCOMPARE(
            model.settingsOverrides().value(QStringLiteral("context.maxMessages")), QStringLiteral("35"));

        QLineEdit *timeout = step->numberField(QStringLiteral("cli.timeoutMs"));
        timeout->setFocus();
        timeout->selectAll();
        // Typing "12a3" over the selection yields "123": the letter is rejected and the digits are
        // committed as typed.
        QTest::keyClicks(timeout, QStringLiteral("12a3"));
        QCOMPARE(model.settingsOverrides().value(QStringLiteral("cli.timeoutMs")), QStringLiteral("123"));
        QCOMPARE(timeout->text(), QStringLiteral("123"));
        timeout->selectAll();
        // Clearing the field does not change the override. Once focus leaves, the field shows the
        // committed "123" again.
        QTest::keyClick(timeout, Qt::Key_Backspace);
        QCOMPARE(model.settingsOverrides().value(QStringLiteral("cli.timeoutMs")), QStringLiteral("123"));
        step->customizeButton()->setFocus();
        QCOMPARE(timeout->text(), QStringLiteral("123"));

        // The user name typed into the style step goes straight to the model.
        WizardFixture::type(step->userNameField(), QStringLiteral("ゆう"));
        QCOMPARE(model.userName(), QStringLiteral("ゆう"));
        QVERIFY(step->helpButton(QStringLiteral("reactions.enabled"))->hasHelp());
    }

    void reviewRows()
    {
        WizardFixture f;
        f.addAgent(QStringLiteral("A1"), QStringLiteral("アキラ"));
        f.addAgent(QStringLiteral("A2"), QStringLiteral("さくら"));
        f.addAgent(QStringLiteral("A3"), QStringLiteral("ハルト"));
        f.open();
        SessionCreationWizardViewModel &model = f.wizard->model();
        model.setCurrentStep(Step::NameDescription);
        WizardNameStep *step = f.wizard->nameStep();
        using Row = WizardNameStep::Row;
        // With defaults, the purpose row shows the FreeChat name and its symbol, the agents row
        // has an empty list, there is no facilitator row (reviewText returns null), and the style
        // row names the standard preset.
        QCOMPARE(step->reviewText(Row::Purpose)->text(),
            QStringLiteral("タイプ: ") + SessionPurpose(SessionPurpose::FreeChat).displayName());
        QCOMPARE(step->reviewSymbol(Row::Purpose)->property("symbol").toString(),
            QStringLiteral("bubble.left.and.bubble.right"));
        QCOMPARE(step->reviewText(Row::Agents)->text(), QStringLiteral("エージェント: "));
        QVERIFY(!step->reviewText(Row::Facilitator));
        QCOMPARE(step->reviewText(Row::Style)->text(), QStringLiteral("スタイル: スタンダード"));
        QCOMPARE(step->reviewSymbol(Row::Style)->property("symbol").toString(), QStringLiteral("circle"));

        // Chosen as A3 then A1, the agents row lists them in offered order while A3 is named
        // facilitator. Setting deep's overrides makes the style row name that preset.
        model.setSelectedAgentIds({QStringLiteral("A3"), QStringLiteral("A1")});
        model.setSelectedPurpose(SessionPurpose::Brainstorm);
        model.setSettingsOverrides(SessionSettingsPresets::find(QStringLiteral("deep"))->overrides);
        QCOMPARE(step->reviewText(Row::Agents)->text(), QStringLiteral("エージェント: アキラ、ハルト"));
        QCOMPARE(step->reviewText(Row::Facilitator)->text(), QStringLiteral("ファシリテーター: ハルト"));
        QCOMPARE(step->reviewText(Row::Style)->text(), QStringLiteral("スタイル: じっくり"));
        QCOMPARE(step->reviewText(Row::Purpose)->text(),
            QStringLiteral("タイプ: ") + SessionPurpose(SessionPurpose::Brainstorm).displayName());

        // No preset matched: no style row. A facilitator no offered agent carries: no row.
        model.setIntValue(QStringLiteral("autonomous.maxRecursionDepth"), 4, 1, 0, 5);
        QVERIFY(!step->reviewText(Row::Style));
        // A facilitator id that no offered agent carries removes the facilitator row instead of
        // showing an unknown name.
        model.setFacilitatorId(QStringLiteral("NOBODY"));
        QVERIFY(!step->reviewText(Row::Facilitator));
    }

    void descriptionGrowsFromTwoToFourLines()
    {
        WizardFixture f;
        f.open();
        f.wizard->model().setCurrentStep(Step::NameDescription);
        WizardNameStep *step = f.wizard->nameStep();
        // The description starts two lines high, grows to three with three lines of text, and caps
        // at four for seven lines. The model still keeps the full text.
        QCOMPARE(step->descriptionEditor()->height(), step->descriptionHeight(2));
        step->descriptionEditor()->setPlainText(QStringLiteral("1\n2\n3"));
        QCOMPARE(step->descriptionEditor()->height(), step->descriptionHeight(3));
        step->descriptionEditor()->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7"));
        QCOMPARE(step->descriptionEditor()->height(), step->descriptionHeight(4));
        QCOMPARE(f.wizard->model().sessionDescription(), QStringLiteral("1\n2\n3\n4\n5\n6\n7"));
    }
};

// QTEST_MAIN creates the application and runs every slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSessionCreationWizardView)
#include "tst_SessionCreationWizardView.moc"
