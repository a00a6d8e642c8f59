/*
 * Widget tests for the agent creation wizard view. Each test builds a Host, which embeds the view
 * over a view model from AgentWizardFixture in a shown window and records completions and
 * cancellations. The test then drives the model through enter() or direct setters, and checks the
 * footer buttons, keys, step indicator, step bodies and stored rows. Table-driven tests pair a
 * Situation with the expected footer or with the step a key leads to. The last test reaches the
 * wizard through the sidebar panel's sheet instead of a Host.
 */
#include "connectors/ProcessManager.h"
#include "model/PersonaPresets.h"
#include "runner/AgentTurnRunner.h"
#include "storage/AgentRepository.h"
#include "storage/SQLiteDatabase.h"
#include "support/QuietTurnRunner.h"
#include "ui/AgentWizardFixture.h"
#include "ui/agents/AgentListViewModel.h"
#include "ui/agents/AgentPanelView.h"
#include "ui/agents/AvatarView.h"
#include "ui/agents/OptionRadioGroup.h"
#include "ui/agents/wizard/AgentCreationWizardSheet.h"
#include "ui/agents/wizard/AgentCreationWizardView.h"
#include "ui/agents/wizard/AgentWizardAdvancedStep.h"
#include "ui/agents/wizard/AgentWizardAvatarStep.h"
#include "ui/agents/wizard/AgentWizardConnectorStep.h"
#include "ui/agents/wizard/AgentWizardFinishSteps.h"
#include "ui/agents/wizard/AgentWizardModelSection.h"
#include "ui/agents/wizard/AgentWizardNameStep.h"
#include "ui/agents/wizard/AgentWizardPersonaStep.h"
#include "ui/common/ThemeColors.h"
#include "ui/sessions/WizardStepIndicator.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using Step = AgentCreationWizardViewModel::Step;
using CardState = AgentWizardConnectorCard::State;

namespace {

// The wizard view embedded in a plain window, as a host other than the sheet would show it.
struct Host
{
    // The view model is taken from the fixture before the view is made, because the view is
    // constructed over *wizard and must not outlive it.
    Host()
    {
        wizard = f.wizard();
        window.resize(AgentCreationWizardSheet::kWidth, AgentCreationWizardSheet::kHeight);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        // The second argument is left empty. The completion callback collects each agent it is
        // given, and the cancel callback only counts, so tests can compare both against what is
        // stored.
        view = new AgentCreationWizardView(
            *wizard, {}, [this](const Agent &agent) { completed.append(agent); }, [this] { ++cancelled; },
            &window);
        column->addWidget(view);
        window.show();
        // A QVERIFY inside a constructor records the failure and returns from the constructor, so
        // the test is marked failed even though the Host still exists.
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

    // Offers the tools (and API connectors, named "*-api") as the sheet does.
    void offer(const QStringList &commands)
    {
        // Each command becomes an API connector if it ends in "-api" and a tool connector
        // otherwise, with a detection row marking it found. For example, {"claude", "local-api"}
        // gives one tool card and one API card.
        QList<Connector> connectors;
        QList<ConnectorDetectionResult> rows;
        for (const QString &command : commands) {
            const Connector connector = command.endsWith(QLatin1String("-api"))
                ? AgentWizardFixture::api(command)
                : AgentWizardFixture::tool(command);
            connectors.append(connector);
            rows.append({command, command, DetectionStatus::found(connector)});
        }
        // Connectors go in before the detection rows, and the auth refresh comes last so that it
        // covers the commands just offered.
        wizard->setDetectedConnectors(connectors);
        wizard->setDetectionResults(rows);
        wizard->refreshAuthStatuses();
    }

    // Counts the rows in the real agents table, so a test can tell a stored agent apart from one
    // that was only passed to the completion callback.
    int stored() { return int(f.storage.manager().agents().fetchAll().size()); }

    // Members are destroyed in reverse order. The window, which owns the view as a child,
    // therefore goes before the view model the view was built over, and the fixture goes last.
    AgentWizardFixture f;
    std::unique_ptr<AgentCreationWizardViewModel> wizard;
    QWidget window;
    AgentCreationWizardView *view = nullptr;
    QList<Agent> completed;
    int cancelled = 0;
};

// The situations the footer and key tables are checked in.
enum class Situation {
    nameEmpty,
    nameTyped,
    avatar,
    personality,
    connectorNone,
    connectorUsable,
    advanced,
    generatingRunning,
    generatingFailed,
    completion,
};

// Puts a fresh Host into a situation by calling the view model directly rather than clicking, so
// every table row starts from the same state. nameEmpty leaves the wizard untouched on the name
// step.
void enter(Host &host, Situation situation)
{
    AgentCreationWizardViewModel &wizard = *host.wizard;
    switch (situation) {
    case Situation::nameEmpty:
        break;
    case Situation::nameTyped:
        wizard.setName(QStringLiteral("さくら"));
        break;
    case Situation::avatar:
        wizard.setCurrentStep(Step::avatar);
        break;
    case Situation::personality:
        wizard.setCurrentStep(Step::personality); // a random preset is applied on entry
        break;
    case Situation::connectorNone:
        wizard.setCurrentStep(Step::connector);
        break;
    case Situation::connectorUsable:
        // The offered claude tool is what makes the connector step usable; connectorNone offers
        // nothing.
        host.offer({QStringLiteral("claude")});
        wizard.setCurrentStep(Step::connector);
        break;
    case Situation::advanced:
        wizard.setCurrentStep(Step::advanced);
        break;
    case Situation::generatingRunning:
        wizard.setCurrentStep(Step::advanced);
        // goNext from advanced moves to the generating step. The fixture's generator answers only
        // when the test tells it to, so generation stays running here.
        wizard.goNext();
        break;
    case Situation::generatingFailed:
        wizard.setCurrentStep(Step::advanced);
        wizard.goNext();
        // Failing request 0 sets the generation error asynchronously, so the QTRY waits for it
        // before the table's checks run.
        host.f.generator->fail(0, QStringLiteral("Empty response received"));
        QTRY_VERIFY(wizard.generationError());
        break;
    case Situation::completion:
        // No generation ran, so a name and an introduction are set before jumping straight to
        // completion. The Done and Return rows then store from this state.
        wizard.setName(QStringLiteral("さくら"));
        wizard.setGeneratedIntro(QStringLiteral("はじめまして"));
        wizard.setCurrentStep(Step::completion);
        break;
    }
}

// Finds a connector card on the view's connector step by connector id.
AgentWizardConnectorCard *cardOf(AgentCreationWizardView *view, const QString &id)
{
    return view->connectorStep()->card(id);
}

} // namespace

class TestAgentCreationWizardView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The left and right texts name the expected footer labels, and an empty text means that
    // button must be hidden. For example, the generating row hides both buttons, while the failed
    // row shows only Back and no Next.
    void footerFollowsTheStep_data()
    {
        QTest::addColumn<int>("situation");
        QTest::addColumn<QString>("left"); // empty: hidden
        QTest::addColumn<bool>("skip");
        QTest::addColumn<QString>("right"); // empty: hidden
        QTest::addColumn<bool>("enabled");
        QTest::newRow("name, empty") << int(Situation::nameEmpty) << "キャンセル" << false
                                     << "次へ：アバター選択" << false;
        QTest::newRow("name, typed") << int(Situation::nameTyped) << "キャンセル" << false
                                     << "次へ：アバター選択" << true;
        QTest::newRow("avatar") << int(Situation::avatar) << "戻る" << false << "次へ：ペルソナ選択" << true;
        QTest::newRow("personality") << int(Situation::personality) << "戻る" << false << "次へ：コネクタ選択"
                                     << true;
        QTest::newRow("connector, nothing usable")
            << int(Situation::connectorNone) << "戻る" << false << "次へ：詳細設定" << false;
        QTest::newRow("connector, usable")
            << int(Situation::connectorUsable) << "戻る" << false << "次へ：詳細設定" << true;
        QTest::newRow("advanced") << int(Situation::advanced) << "戻る" << true << "次へ" << true;
        QTest::newRow("generating") << int(Situation::generatingRunning) << "" << false << "" << false;
        QTest::newRow("generating, failed")
            << int(Situation::generatingFailed) << "戻る" << false << "" << false;
        QTest::newRow("completion") << int(Situation::completion) << "" << false << "完了" << true;
    }
    void footerFollowsTheStep()
    {
        QFETCH(int, situation);
        QFETCH(QString, left);
        QFETCH(bool, skip);
        QFETCH(QString, right);
        QFETCH(bool, enabled);
        Host host;
        enter(host, Situation(situation));
        AgentCreationWizardView *view = host.view;
        QCOMPARE(view->leftButton()->isVisible(), !left.isEmpty());
        if (!left.isEmpty())
            QCOMPARE(view->leftButton()->text(), left);
        QCOMPARE(view->skipButton()->isVisible(), skip);
        QCOMPARE(view->rightButton()->isVisible(), !right.isEmpty());
        if (!right.isEmpty()) {
            QCOMPARE(view->rightButton()->text(), right);
            QCOMPARE(view->rightButton()->isEnabled(), enabled);
            // Only the plain "次へ" of the advanced step and "完了" on completion are prominent.
            // Labels that name the next step, such as "次へ：アバター選択", are not.
            const bool prominent = right == QStringLiteral("次へ") || right == QStringLiteral("完了");
            QCOMPARE(view->rightButton()->property("prominent").toBool(), prominent);
        }
        // Whatever the situation, the current step's body must be shown.
        QCOMPARE(view->currentBody()->isVisible(), true);
    }

    // Each row names the widget to focus by object name, the key to press, and the outcome:
    // "cancelled", "created", or the Step enum key the wizard must be on afterwards. For example,
    // Return in the persona editor keeps the wizard on personality because it inserts a line break
    // instead.
    void keys_data()
    {
        QTest::addColumn<int>("situation");
        QTest::addColumn<QString>("focus"); // object name of the focused widget
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("outcome"); // "cancelled", "created", or the step after the key
        QTest::newRow("Escape on the name step")
            << int(Situation::nameTyped) << "nameField" << int(Qt::Key_Escape) << "cancelled";
        QTest::newRow("Return with a name")
            << int(Situation::nameTyped) << "nameField" << int(Qt::Key_Return) << "avatar";
        QTest::newRow("Return without a name")
            << int(Situation::nameEmpty) << "nameField" << int(Qt::Key_Return) << "name";
        QTest::newRow("Escape on an avatar")
            << int(Situation::avatar) << "avatarCell" << int(Qt::Key_Escape) << "name";
        QTest::newRow("Return on a chip")
            << int(Situation::personality) << "categoryChip" << int(Qt::Key_Return) << "connector";
        QTest::newRow("Return in the persona editor")
            << int(Situation::personality) << "personaEditor" << int(Qt::Key_Return) << "personality";
        QTest::newRow("Return on a usable card")
            << int(Situation::connectorUsable) << "connectorCard" << int(Qt::Key_Enter) << "advanced";
        QTest::newRow("Escape on a card")
            << int(Situation::connectorUsable) << "connectorCard" << int(Qt::Key_Escape) << "personality";
        QTest::newRow("Return, nothing usable")
            << int(Situation::connectorNone) << "rightButton" << int(Qt::Key_Return) << "connector";
        QTest::newRow("Return on a toggle")
            << int(Situation::advanced) << "bashToolToggle" << int(Qt::Key_Return) << "generating";
        QTest::newRow("Escape while generating") << int(Situation::generatingRunning) << "agentCreationWizard"
                                                 << int(Qt::Key_Escape) << "generating";
        QTest::newRow("Escape after a failure")
            << int(Situation::generatingFailed) << "retryButton" << int(Qt::Key_Escape) << "advanced";
        QTest::newRow("Escape on completion")
            << int(Situation::completion) << "agentCreationWizard" << int(Qt::Key_Escape) << "completion";
        QTest::newRow("Return on completion")
            << int(Situation::completion) << "agentCreationWizard" << int(Qt::Key_Return) << "created";
    }
    void keys()
    {
        QFETCH(int, situation);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(QString, outcome);
        Host host;
        enter(host, Situation(situation));
        // findChild searches only children, so the view itself is matched by comparing its own
        // object name.
        QWidget *target
            = host.view->objectName() == focus ? host.view : host.view->findChild<QWidget *>(focus);
        QVERIFY2(target, qPrintable(focus));
        target->setFocus();
        // The persona text before the key is kept so that the editor row can check that exactly
        // one newline was added.
        const QString before = host.wizard->persona();
        QTest::keyClick(target, Qt::Key(key));
        if (outcome == QLatin1String("cancelled")) {
            QCOMPARE(host.cancelled, 1);
        } else if (outcome == QLatin1String("created")) {
            QCOMPARE(host.completed.size(), 1);
            QCOMPARE(host.stored(), 1);
        } else {
            // For a step outcome, nothing may have been cancelled or stored.
            QCOMPARE(host.cancelled, 0);
            QCOMPARE(host.stored(), 0);
            // The current step is turned into its enum key through the metaobject, so rows can
            // name it as "avatar", "connector" and so on.
            QCOMPARE(
                QString::fromLatin1(QMetaEnum::fromType<Step>().valueToKey(int(host.wizard->currentStep()))),
                outcome);
        }
        if (focus == QLatin1String("personaEditor")) // a line break
            QCOMPARE(host.wizard->persona().count(QLatin1Char('\n')), before.count(QLatin1Char('\n')) + 1);
    }

    // While an input method is still composing, Return and Escape belong to the composition: the
    // step stays on name and nothing is cancelled. Only after the commit is the name set, and then
    // the same Return advances to avatar.
    void returnCommittingACompositionPressesNothing()
    {
        Host host;
        QLineEdit *field = host.view->nameStep()->nameField();
        field->setFocus();
        // A preedit string with no attributes is uncommitted composing text; the field's content
        // and the model's name are not set by it.
        QInputMethodEvent composing(QStringLiteral("さくら"), {});
        QApplication::sendEvent(field, &composing);
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(host.wizard->currentStep(), Step::name);
        QCOMPARE(host.cancelled, 0);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("さくら"));
        QApplication::sendEvent(field, &commit);
        QCOMPARE(host.wizard->name(), QStringLiteral("さくら"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(host.wizard->currentStep(), Step::avatar);
    }

    // The Step value is used as the marker index: earlier steps are Done, the current one is
    // Current, and later ones are Later. Line i is green exactly when step i is done. For example,
    // with name (0) current, marker 0 is Current, 1 to 6 are Later, and no line is green.
    void indicatorFollowsTheStep()
    {
        Host host;
        WizardStepIndicator *indicator = host.view->indicator();
        QCOMPARE(indicator->count(), 7);
        QCOMPARE(indicator->label(0)->text(), QStringLiteral("名前"));
        QCOMPARE(indicator->label(6)->text(), QStringLiteral("完了"));
        for (Step step : {Step::name, Step::personality, Step::completion}) {
            host.wizard->setCurrentStep(step);
            const int current = int(step);
            for (int index = 0; index < 7; ++index) {
                const auto expected = index < current ? WizardStepIndicator::Marker::Done
                    : index == current                ? WizardStepIndicator::Marker::Current
                                                      : WizardStepIndicator::Marker::Later;
                QCOMPARE(indicator->marker(index), expected);
                // Seven markers have six lines between them, so index 6 has no line to check.
                if (index < 6)
                    QCOMPARE(indicator->lineColor(index) == ThemeColors::current(ColorToken::Green),
                        index < current);
            }
        }
    }

    // A stored "Alice" is matched by the typed " alice", so the check tolerates the different case
    // and the leading space while the model keeps the raw text. The warning also disables Next.
    void nameStepWarnsAboutATakenName()
    {
        Host host;
        host.f.storage.addAgent(
            QStringLiteral("A1"), QStringLiteral("Alice"), QStringLiteral("2026-01-01T00:00:00Z"));
        // The stored names are loaded after Alice is inserted, so the check can see her.
        host.wizard->loadExistingAgentNames();
        AgentWizardNameStep *step = host.view->nameStep();
        QVERIFY(!step->duplicateWarning()->isVisible());
        QTest::keyClicks(step->nameField(), QStringLiteral(" alice"));
        QCOMPARE(host.wizard->name(), QStringLiteral(" alice"));
        QVERIFY(step->duplicateWarning()->isVisible());
        QVERIFY(!host.view->rightButton()->isEnabled());
        // The random button replaces the name in both the model and the field with one that clears
        // the warning.
        QTest::mouseClick(step->randomButton(), Qt::LeftButton);
        QCOMPARE(step->nameField()->text(), host.wizard->name());
        QVERIFY(!step->duplicateWarning()->isVisible());
    }

    // The title keeps the name's spaces inside the brackets. The grid has 12 preset cells with the
    // first one selected at the start, and cell 3 holds the fox preset. A custom image matches no
    // cell, so afterwards none is selected.
    void avatarGridMarksTheChoice()
    {
        Host host;
        host.wizard->setName(QStringLiteral(" 空白 "));
        host.wizard->setCurrentStep(Step::avatar);
        AgentWizardAvatarStep *step = host.view->avatarStep();
        QCOMPARE(step->titleLabel()->text(), QStringLiteral("「 空白 」のアバターを選択"));
        QCOMPARE(step->cells().size(), 12);
        QVERIFY(step->cells().first()->isSelected());
        QTest::mouseClick(step->cells().at(3), Qt::LeftButton);
        QCOMPARE(host.wizard->avatar(), AgentAvatar::preset(QStringLiteral("fox")));
        QVERIFY(!step->cells().first()->isSelected() && step->cells().at(3)->isSelected());
        QCOMPARE(step->preview()->avatar(), AgentAvatar::preset(QStringLiteral("fox")));
        host.wizard->setAvatar(AgentAvatar::custom(QStringLiteral("mine.png")));
        for (AgentWizardAvatarCell *cell : step->cells())
            QVERIFY(!cell->isSelected());
    }

    // Entering personality highlights exactly one preset card. After clearPreset, the first chip
    // opens the custom form, fills in a sample, focuses the persona name field and selects its
    // whole text; focus and selection are waited for. The editor mirrors the persona, and
    // committed input replaces the selected name.
    void customChipFocusesAndSelectsThePersonaName()
    {
        Host host;
        host.wizard->setCurrentStep(Step::personality);
        AgentWizardPersonaStep *step = host.view->personaStep();
        QVERIFY(step->presetGrid()->isVisible() && !step->customForm()->isVisible());
        int highlighted = 0;
        for (AgentWizardPresetCard *card : step->presetCards())
            highlighted += card->isSelected() ? 1 : 0;
        QCOMPARE(highlighted, 1);
        // Start from an empty text: the chip fills a sample.
        host.wizard->clearPreset();
        QTest::mouseClick(step->chips().first(), Qt::LeftButton);
        QVERIFY(step->customForm()->isVisible() && !step->presetGrid()->isVisible());
        QLineEdit *field = step->personaNameField();
        QTRY_VERIFY(field->hasFocus());
        QTRY_COMPARE(field->selectedText(), host.wizard->personaName());
        QVERIFY(!field->text().isEmpty());
        QCOMPARE(step->personaEditor()->toPlainText(), host.wizard->persona());
        QInputMethodEvent commit; // typing replaces the selection
        commit.setCommitString(QStringLiteral("軍師"));
        QApplication::sendEvent(field, &commit);
        QCOMPARE(host.wizard->personaName(), QStringLiteral("軍師"));
    }

    // With gemini stored beforehand, its card is expected to need sign-in, and codex is given an
    // over-long error status. claude starts as the selected card, and local-api is offered as an
    // API connector.
    void connectorCardsShowTheirState()
    {
        Host host;
        host.f.store(AgentWizardFixture::tool(QStringLiteral("gemini")));
        host.offer({QStringLiteral("claude"), QStringLiteral("gemini"), QStringLiteral("codex"),
            QStringLiteral("local-api")});
        // The 200 extra characters check that the error line stays narrower than the card while
        // its text and tooltip both keep the whole message.
        const QString longError
            = QStringLiteral("ターミナルを開けませんでした。") + QString(200, QLatin1Char('x'));
        ConnectorAuthStatuses statuses = host.wizard->connectorAuthStatuses();
        statuses.insert(QStringLiteral("codex"), ConnectorAuthStatus::error(longError));
        host.wizard->setConnectorAuthStatuses(statuses);
        host.wizard->setCurrentStep(Step::connector);
        AgentCreationWizardView *view = host.view;
        QCOMPARE(view->connectorStep()->cards().size(), 4);

        AgentWizardConnectorCard *claude = cardOf(view, QStringLiteral("claude"));
        QCOMPARE(claude->state(), CardState::selected);
        QVERIFY(claude->checkmark()->isVisible() && !claude->signInButton()->isVisible());
        QCOMPARE(claude->statusText()->text(), QStringLiteral("1.0.0"));
        QCOMPARE(claude->icon().name, QStringLiteral("ConnectorIcons/icon-claude"));
        QCOMPARE(claude->look().border, ThemeColors::current(ColorToken::Accent));

        AgentWizardConnectorCard *gemini = cardOf(view, QStringLiteral("gemini"));
        QCOMPARE(gemini->state(), CardState::needsSignIn);
        QVERIFY(gemini->signInButton()->isVisible() && !gemini->checkmark()->isVisible());
        QCOMPARE(gemini->statusText()->text(), QStringLiteral("アプリ専用の認証が必要です"));
        QCOMPARE(gemini->statusSymbol()->property("symbol").toString(), QStringLiteral("lock.fill"));

        AgentWizardConnectorCard *codex = cardOf(view, QStringLiteral("codex"));
        QVERIFY(codex->errorLine()->isVisible() && !codex->statusText()->isVisible());
        QCOMPARE(codex->errorLine()->text(), longError);
        QCOMPARE(codex->errorLine()->toolTip(), longError);
        QVERIFY(codex->errorLine()->width() < codex->width());
        QCOMPARE(codex->icon().name, QStringLiteral("ConnectorIcons/icon-openai"));

        AgentWizardConnectorCard *server = cardOf(view, QStringLiteral("local-api"));
        QCOMPARE(server->state(), CardState::usable);
        QCOMPARE(server->icon(), ConnectorIconResource::system(QStringLiteral("server.rack")));
        QCOMPARE(server->statusText()->text(), QStringLiteral("builtin"));
        // Refresh is visible while a card still needs sign-in or shows an error. It hides after
        // gemini and codex are signed in and refreshed.
        QVERIFY(view->connectorStep()->refreshButton()->isVisible());

        // A card that needs sign-in ignores taps; a usable one takes the choice.
        QTest::mouseClick(gemini, Qt::LeftButton, {}, QPoint(40, 10));
        // The tap on the sign-in card leaves claude chosen.
        QCOMPARE(host.wizard->connector(), QStringLiteral("claude"));
        QTest::mouseClick(server, Qt::LeftButton, {}, QPoint(server->width() - 30, server->height() / 2));
        QCOMPARE(host.wizard->connector(), QStringLiteral("local-api"));
        QCOMPARE(server->state(), CardState::selected);
        // Choosing one card takes the selection from the other: claude drops back to usable.
        QCOMPARE(claude->state(), CardState::usable);

        // Sign-in: the terminal opens, the card says so; after signing in the refresh makes it usable.
        QTest::mouseClick(gemini->signInButton(), Qt::LeftButton);
        QCOMPARE(host.f.terminal->opened.size(), 1);
        QCOMPARE(gemini->statusText()->text(), QStringLiteral("ターミナルで認証してください"));
        QCOMPARE(gemini->statusSymbol()->property("symbol").toString(), QStringLiteral("terminal"));
        // Both commands are signed in before one refresh re-reads all statuses.
        AgentWizardFixture::signIn(QStringLiteral("gemini"), 20);
        AgentWizardFixture::signIn(QStringLiteral("codex"), 20);
        QTest::mouseClick(view->connectorStep()->refreshButton(), Qt::LeftButton);
        QCOMPARE(gemini->state(), CardState::usable);
        QVERIFY(!view->connectorStep()->refreshButton()->isVisible());
    }

    // With nothing offered, entering the connector step starts the wizard's own detection and
    // shows progress. lmstudio becomes pending only after the first three are answered, so the
    // test waits for it before answering ollama and lmstudio.
    void connectorStepWaitsForItsOwnDetection()
    {
        Host host;
        host.wizard->setCurrentStep(Step::connector); // nothing on offer: the step detects
        AgentWizardConnectorStep *step = host.view->connectorStep();
        QVERIFY(host.wizard->isDetecting());
        QVERIFY(step->progress()->isVisible());
        for (const QString &id :
            {QStringLiteral("claude"), QStringLiteral("gemini"), QStringLiteral("codex")})
            host.f.probe->answer(id);
        QTRY_VERIFY(host.f.probe->isPending(QStringLiteral("lmstudio")));
        host.f.probe->answer(QStringLiteral("ollama"));
        host.f.probe->answer(QStringLiteral("lmstudio"));
        QTRY_VERIFY(!host.wizard->isDetecting());
        // Nothing found: only the title.
        QVERIFY(!step->progress()->isVisible());
        QVERIFY(step->cards().isEmpty());
        QVERIFY(!step->refreshButton()->isVisible());
    }

    // The letters map to Sections fields. An adapter type makes a renamed claude or codex command
    // get that tool's sections. A gemini adapter under another command gets model and web search
    // instead of the gemini section. An API connector gets model and web search, and the on-device
    // row gets only its note.
    void advancedSectionsFollowTheConnector_data()
    {
        QTest::addColumn<QString>("connector");
        QTest::addColumn<int>("adapter"); // -1: none
        QTest::addColumn<QString>("sections"); // letters: d(evice note) m c x(codex) g w
        QTest::newRow("claude") << "claude" << -1 << "mcw";
        QTest::newRow("claude adapter") << "my-claude" << int(AdapterType::claude) << "mcw";
        QTest::newRow("codex") << "codex" << -1 << "mxw";
        QTest::newRow("codex adapter") << "work-codex" << int(AdapterType::codex) << "mxw";
        QTest::newRow("gemini") << "gemini" << -1 << "mg";
        QTest::newRow("gemini adapter, other command") << "my-gemini" << int(AdapterType::gemini) << "mw";
        QTest::newRow("API connector") << "claude-api" << -1 << "mw";
        QTest::newRow("stored on-device row") << "apple-intelligence" << -1 << "d";
    }
    void advancedSectionsFollowTheConnector()
    {
        QFETCH(QString, connector);
        QFETCH(int, adapter);
        QFETCH(QString, sections);
        Host host;
        Connector record = AgentWizardFixture::tool(connector);
        if (adapter >= 0)
            record.adapterType = AdapterType(adapter);
        host.wizard->setDetectedConnectors({record});
        host.wizard->setConnector(connector);
        host.wizard->setEffort(QStringLiteral("high"));
        host.wizard->setCurrentStep(Step::advanced);
        // The view must show what the static sectionsFor computes for the same connector list, and
        // each flag must match the row's letters.
        const AgentWizardAdvancedStep::Sections shown = host.view->advancedStep()->shownSections();
        QCOMPARE(shown, AgentWizardAdvancedStep::sectionsFor(connector, host.wizard->detectedConnectors()));
        QCOMPARE(shown.onDeviceNote, sections.contains(QLatin1Char('d')));
        QCOMPARE(shown.model, sections.contains(QLatin1Char('m')));
        QCOMPARE(shown.claude, sections.contains(QLatin1Char('c')));
        QCOMPARE(shown.codex, sections.contains(QLatin1Char('x')));
        QCOMPARE(shown.gemini, sections.contains(QLatin1Char('g')));
        QCOMPARE(shown.webSearch, sections.contains(QLatin1Char('w')));
        // The skip note is shown exactly when the on-device note is not.
        QCOMPARE(host.view->advancedStep()->skipNote()->isVisible(), !shown.onDeviceNote);
        // Hidden or not, a value stays and is shown where its section is.
        QCOMPARE(host.view->advancedStep()->effortPicker()->checkedTag(), QStringLiteral("high"));
        // Sandbox and approval are never set in this test, so these are the values the wizard
        // starts with.
        QCOMPARE(host.view->advancedStep()->sandboxPicker()->checkedTag(), QStringLiteral("workspace-write"));
        QCOMPARE(host.view->advancedStep()->approvalPicker()->checkedTag(), QStringLiteral("yolo"));
    }

    // For claude the picker starts on "Default" at index 0, keeps model ids as item data with
    // sonnet at index 2, and ends with "Custom...". Choosing that entry shows a text field whose
    // typing writes the model while the picker stays on the last entry.
    void modelPickerListsAndWrites()
    {
        Host host;
        host.offer({QStringLiteral("claude")});
        host.wizard->setCurrentStep(Step::advanced);
        AgentWizardAdvancedStep *step = host.view->advancedStep();
        QComboBox *picker = step->modelSection()->picker();
        QVERIFY(picker->isVisible());
        QCOMPARE(picker->itemText(0), QStringLiteral("Default"));
        QCOMPARE(picker->itemData(2).toString(), QStringLiteral("sonnet"));
        QCOMPARE(picker->itemText(picker->count() - 1), QStringLiteral("Custom..."));
        QCOMPARE(picker->currentIndex(), 0);
        // The activated signal is emitted directly, as a user's choice would emit it; setting
        // currentIndex would not emit activated.
        picker->activated(picker->findData(QStringLiteral("opus")));
        QCOMPARE(host.wizard->model(), QStringLiteral("opus"));
        picker->activated(picker->count() - 1);
        QVERIFY(step->modelSection()->modelField()->isVisible());
        QTest::keyClicks(step->modelSection()->modelField(), QStringLiteral("my-model"));
        QCOMPARE(host.wizard->model(), QStringLiteral("my-model"));
        QCOMPARE(picker->currentIndex(), picker->count() - 1);
        // A model that names no entry leaves the picker blank.
        host.view->state().setIsCustomModel(false);
        QCOMPARE(picker->currentIndex(), -1);
        // Only the picker's display changes; the model value typed earlier is kept.
        QCOMPARE(host.wizard->model(), QStringLiteral("my-model"));
    }

    // colour holds a ColorToken cast to int. "claude-api" is cyan only when offered as an API
    // connector; when not on offer it is gray, like the on-device connector.
    void completionShowsTheAgentAndItsBadge_data()
    {
        QTest::addColumn<QString>("connector");
        QTest::addColumn<bool>("api");
        QTest::addColumn<int>("colour");
        QTest::newRow("claude") << "claude" << false << int(ColorToken::Purple);
        QTest::newRow("gemini") << "gemini" << false << int(ColorToken::Blue);
        QTest::newRow("codex") << "codex" << false << int(ColorToken::Green);
        QTest::newRow("on-device") << "apple-intelligence" << false << int(ColorToken::Gray);
        QTest::newRow("API connector named like a tool") << "claude-api" << true << int(ColorToken::Cyan);
        QTest::newRow("API command not on offer") << "claude-api" << false << int(ColorToken::Gray);
    }
    void completionShowsTheAgentAndItsBadge()
    {
        QFETCH(QString, connector);
        QFETCH(bool, api);
        QFETCH(int, colour);
        Host host;
        if (api)
            host.wizard->setDetectedConnectors({AgentWizardFixture::api(connector)});
        host.wizard->setConnector(connector);
        host.wizard->setName(QStringLiteral(" さくら"));
        host.wizard->setCurrentStep(Step::completion);
        AgentWizardCompletionStep *step = host.view->completionStep();
        QCOMPARE(AgentWizardCompletionStep::connectorColor(connector, host.wizard->detectedConnectors()),
            ThemeColors::current(ColorToken(colour)));
        QCOMPARE(step->connectorBadge()->text(), connector);
        QCOMPARE(step->nameLabel()->text(), QStringLiteral(" さくら"));
        // With no introduction set, neither the bubble nor the preset label is shown at first.
        QVERIFY(!step->bubble()->isVisible());
        QVERIFY(!step->presetLabel()->isVisible());
        // A preset is applied and the persona is then marked custom; the label still names the
        // first preset.
        host.wizard->applyPreset(PersonaPresets::all().first());
        host.wizard->setIsCustomPersona(true);
        host.wizard->setGeneratedIntro(QStringLiteral("長い紹介文。") + QString(60, QChar(0x3042)));
        QVERIFY(step->bubble()->isVisible());
        QVERIFY(step->bubble()->width() <= 440 && step->bubble()->width() > 400); // a long text wraps at 440
        // Wrapped within the bubble, every line shown.
        QLabel *intro = step->introductionText();
        // The wait lasts until layout gives the label at least the height its wrapped text needs
        // at its current width.
        QTRY_VERIFY(intro->height() >= intro->heightForWidth(intro->width()));
        QCOMPARE(step->presetLabel()->text(), PersonaPresets::all().first().label);
    }

    // Mended: a second press stores nothing; a failure lets the person try again.
    void createIsGuarded()
    {
        Host host;
        enter(host, Situation::completion);
        QPushButton *done = host.view->rightButton();
        // Two clicks and a Return on completion must store one row and report one completion, and
        // Done stays disabled afterwards.
        QTest::mouseClick(done, Qt::LeftButton);
        QTest::mouseClick(done, Qt::LeftButton);
        QTest::keyClick(host.view, Qt::Key_Return);
        QCOMPARE(host.stored(), 1);
        QCOMPARE(host.completed.size(), 1);
        QVERIFY(!done->isEnabled());

        Host failing;
        enter(failing, Situation::completion);
        // Dropping the agents table makes the save fail in the real database.
        failing.f.storage.db().execute(QStringLiteral("DROP TABLE agents"));
        QTest::mouseClick(failing.view->rightButton(), Qt::LeftButton);
        QVERIFY(failing.completed.isEmpty());
        // After the failure the wizard stays on completion, Done is enabled again, and an alert
        // shows the view model's saveError as its details.
        QMessageBox *alert = failing.view->saveAlert();
        QVERIFY(alert);
        QCOMPARE(alert->text(), QStringLiteral("エージェントの保存に失敗しました"));
        QCOMPARE(alert->informativeText(), *failing.wizard->saveError());
        QVERIFY(failing.view->rightButton()->isEnabled());
        QCOMPARE(failing.wizard->currentStep(), Step::completion);
        // Another error while the alert is open: the same alert, its title kept, the new error
        // below it.
        failing.wizard->setSaveError(QStringLiteral("二度目の失敗"));
        QCOMPARE(failing.view->saveAlert(), alert);
        QCOMPARE(alert->text(), QStringLiteral("エージェントの保存に失敗しました"));
        QCOMPARE(alert->informativeText(), QStringLiteral("二度目の失敗"));
        // Dismissing the alert clears the view model's saveError.
        alert->buttons().first()->click();
        QVERIFY(!failing.wizard->saveError());
    }

    // Runs the wizard as the app does: the agent panel's add button opens a 640x560 sheet, built
    // from dependencies that the callback fills with the fixture's services. The fixture's
    // generator then decides when introductions finish.
    void sidebarPlusRunsTheWizardAndCloseCancels()
    {
        AgentWizardFixture f;
        ProcessManager processes(std::chrono::milliseconds(500));
        QuietTurnRunner runner;
        QTemporaryDir tools; // the sidebar's own detection finds nothing
        // The detector's search path holds only the empty temporary folder.
        CLIDetector::Context context;
        context.searchPath = {tools.path()};
        AgentListViewModel list(
            f.storage.manager(), processes, runner, [] {}, context);
        // Counts calls of the panel's reload callback; saving one agent must cause exactly one.
        int appReloads = 0;
        QWidget window;
        window.resize(1000, 700);
        auto *panel = new AgentPanelView(
            list, nullptr, [&appReloads] { ++appReloads; }, &window);
        panel->resize(260, 600);
        f.store(AgentWizardFixture::tool(QStringLiteral("claude")));
        panel->setWizardDependencies([&f] {
            AgentCreationWizardSheet::Dependencies dependencies;
            dependencies.services = f.services();
            return dependencies;
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(panel->addButton()->isVisible());

        // Closing the window at any step stores nothing and drops what is pending.
        QTest::mouseClick(panel->addButton(), Qt::LeftButton);
        QPointer<AgentCreationWizardSheet> sheet = panel->wizard();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->size(), QSize(640, 560));
        sheet->wizard().setName(QStringLiteral("途中"));
        sheet->wizard().setCurrentStep(Step::advanced);
        // goNext starts generation, so introduction request 0 is still pending when the sheet is
        // closed.
        sheet->wizard().goNext();
        sheet->close();
        // The QPointer becomes null once the sheet is deleted, so this waits until the close has
        // finished.
        QTRY_VERIFY(!sheet);
        // Resolving the request that outlived the sheet must end it without storing any agent.
        f.generator->resolve(0, QStringLiteral("遅い紹介"));
        QTRY_COMPARE(f.generator->ended, 1);
        QCOMPARE(f.storage.manager().agents().fetchAll().size(), 0);

        // A second opening starts afresh with the stored connector chosen; a run stores one agent.
        QTest::mouseClick(panel->addButton(), Qt::LeftButton);
        sheet = panel->wizard();
        QVERIFY(sheet);
        AgentCreationWizardView *view = sheet->view();
        QCOMPARE(sheet->wizard().currentStep(), Step::name);
        QVERIFY(sheet->wizard().name().isEmpty());
        QCOMPARE(sheet->wizard().connector(), QStringLiteral("claude"));
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("さくら"));
        QApplication::sendEvent(view->nameStep()->nameField(), &commit);
        // Five presses go from name to avatar, personality, connector, advanced and generating,
        // one step each.
        for (int press = 0; press < 5; ++press) // to the generating step
            QTest::mouseClick(view->rightButton(), Qt::LeftButton);
        QCOMPARE(sheet->wizard().currentStep(), Step::generating);
        // Index 1 is this opening's request; request 0 belonged to the closed sheet.
        f.generator->resolve(1, QStringLiteral("はじめまして、さくらです。"));
        QTRY_COMPARE(sheet->wizard().currentStep(), Step::completion);
        QTest::mouseClick(view->rightButton(), Qt::LeftButton);
        QTRY_VERIFY(!sheet);
        const QList<Agent> stored = f.storage.manager().agents().fetchAll();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().name, QStringLiteral("さくら"));
        QCOMPARE(stored.first().connector, QStringLiteral("claude"));
        QCOMPARE(stored.first().introduction, QStringLiteral("はじめまして、さくらです。"));
        // The new agent appears in the panel's list.
        QCOMPARE(panel->agentList()->count(), 1);
        QCOMPARE(appReloads, 1);
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs each private slot as a test, with
// its _data slot supplying the rows.
QTEST_MAIN(TestAgentCreationWizardView)
#include "tst_AgentCreationWizardView.moc"
