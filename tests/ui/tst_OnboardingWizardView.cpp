/*
 * Qt Test suite for the onboarding sheet. It builds the real view over the fixture's storage and
 * an AppViewModel, moves it between steps through the view model, simulated keys, clicks and
 * input-method events, and then checks the visible pages, footer buttons, progress dots, widths,
 * stored rows and settings. The Sheet helper owns the fixture, the app view model, a host window
 * and a guarded pointer to the view. enter() seeds the data each step needs before switching to
 * it. Transitions are switched off once before any test, and the pure rule functions
 * (connectorColor, progressStatus) are checked directly without a sheet.
 */
#include "app/AppViewModel.h"
#include "model/PersonaPresets.h"
#include "storage/AgentRepository.h"
#include "ui/OnboardingFixture.h"
#include "ui/agents/AgentProfilePopover.h"
#include "ui/agents/wizard/AgentCreationWizardView.h"
#include "ui/agents/wizard/AgentCreationWizardViewModel.h"
#include "ui/common/CapsuleLabel.h"
#include "ui/common/ClampedLabel.h"
#include "ui/common/PopoverHost.h"
#include "ui/onboarding/DoneAgentRow.h"
#include "ui/onboarding/EmbeddedAgentWizard.h"
#include "ui/onboarding/OnboardingAgentReviewPage.h"
#include "ui/onboarding/OnboardingAvatarStack.h"
#include "ui/onboarding/OnboardingCard.h"
#include "ui/onboarding/OnboardingChoicePage.h"
#include "ui/onboarding/OnboardingDonePage.h"
#include "ui/onboarding/OnboardingProgressDots.h"
#include "ui/onboarding/OnboardingProgressPage.h"
#include "ui/onboarding/OnboardingQuickStartReviewPage.h"
#include "ui/onboarding/OnboardingScreenRules.h"
#include "ui/onboarding/OnboardingSessionPage.h"
#include "ui/onboarding/OnboardingWelcomePage.h"
#include "ui/onboarding/OnboardingWizardView.h"
#include "ui/sessions/WizardChoiceCard.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using Step = OnboardingWizardViewModel::Step;
using Footer = OnboardingScreenRules::Footer;
using ProgressStatus = OnboardingScreenRules::ProgressStatus;

namespace {

// The sheet over a real database, opened on a window as the shell opens it.
struct Sheet
{
    // The app view model is built from the fixture's storage before the view, because the view
    // takes *app. The window is shown before the window-modal sheet opens on it. The completion
    // callback only increments completed, so tests count how many times the sheet finished.
    // gatedIntroductions is passed on to the fixture's view-model factory unchanged.
    explicit Sheet(bool gatedIntroductions = false)
    {
        app = std::make_unique<AppViewModel>(f.storage.manager());
        window.resize(1000, 700);
        window.show();
        view = new OnboardingWizardView(f.vm(gatedIntroductions), *app, [this] { ++completed; }, &window);
        view->setWindowModality(Qt::WindowModal);
        view->open();
        // If exposure fails, QVERIFY records the failure and returns from the constructor. Without
        // this wait, focus and key checks would run against a sheet that is not yet on screen.
        QVERIFY(QTest::qWaitForWindowExposed(view));
    }

    OnboardingWizardViewModel &vm() const { return view->vm(); }

    // Inserts the agent into the agents table and returns it by value. Edits a caller makes to the
    // returned Agent afterwards, such as persona or connector, change only that copy and not the
    // stored row.
    Agent stored(const QString &id, const QString &name, TraitSelection traits = {})
    {
        Agent agent;
        agent.id = id;
        agent.name = name;
        agent.connector = QStringLiteral("claude");
        agent.traits = traits;
        // The seconds digit is the current row count, so successive agents get increasing
        // timestamps: the first gets ...:00Z and the second ...:01Z.
        agent.createdAt = QStringLiteral("2026-01-01T00:00:0%1Z").arg(f.count(QStringLiteral("agents")));
        f.storage.manager().agents().insert(agent);
        return agent;
    }

    // A key pressed while the focused widget (or the sheet) has the focus.
    void press(int key)
    {
        // Keys go to whatever widget has focus, as a real keystroke would. With no focus widget
        // they go to the view itself.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : view.data();
        QTest::keyClick(target, Qt::Key(key));
    }

    // Sums isLit over every dot, adding 0 or 1 per dot. It reflects the lit state even while the
    // dots widget is hidden.
    int visibleDots() const
    {
        int lit = 0;
        for (int i = 0; i < view->dots()->count(); ++i)
            lit += view->dots()->isLit(i);
        return lit;
    }

    // Returns null when the step has no page or when its page is not of type Page, because
    // qobject_cast fails.
    template<typename Page> Page *page(Step step) const { return qobject_cast<Page *>(view->page(step)); }

    OnboardingFixture f;
    std::unique_ptr<AppViewModel> app;
    // Members are destroyed in reverse order, so the window goes before app and f. It deletes its
    // child view while the AppViewModel and storage the view refers to still exist.
    QWidget window;
    // A QPointer, so it reads as null once the view is deleted.
    QPointer<OnboardingWizardView> view;
    int completed = 0;
};

// Brings the sheet to `step` with what that step shows.
void enter(Sheet &sheet, Step step)
{
    // Each case seeds what the target step displays before the step is switched, so the page is
    // built with content.
    OnboardingWizardViewModel &vm = sheet.vm();
    switch (step) {
    case Step::agentCreation:
        // Returns without calling setCurrentStep, which leaves the sheet on whatever step
        // startAgentCreation sets. frameOfEachStep expects the embedded wizard to be the current
        // page here.
        vm.startAgentCreation();
        return;
    case Step::agentReview:
    case Step::session:
        // The review and session steps both need one created agent. purposeGrid relies on this
        // agent's name "Ann" appearing as the participant.
        vm.setCreatedAgents({sheet.stored(QStringLiteral("A1"), QStringLiteral("Ann"))});
        break;
    case Step::quickStartReview:
        vm.startQuickStart();
        break;
    default:
        break;
    }
    vm.setCurrentStep(step);
}

} // namespace

class TestOnboardingWizardView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before every test, so page switches happen at once and visibility checks right
    // after a step change need no waiting.
    void initTestCase() { OnboardingWizardView::setTransitionsEnabled(false); }

    // One row per step: the expected page objectName, lit dot count, whether the back button is
    // visible, the forward text (empty means the forward button is hidden), and its enabled and
    // prominent state.
    void frameOfEachStep_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("lit");
        QTest::addColumn<bool>("back");
        QTest::addColumn<QString>("forward");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("prominent");
        const auto row = [](const char *name, Step step, const char *page, int lit, bool back, const char *forward,
                             bool enabled, bool prominent) {
            QTest::newRow(name) << int(step) << page << lit << back << QString::fromUtf8(forward) << enabled
                                << prominent;
        };
        // On welcome the forward button starts disabled because the fresh fixture has no user
        // name. welcomeNameField shows it enabling once the trimmed name is non-empty.
        row("welcome", Step::welcome, "welcomePage", 1, false, "次へ", false, false);
        row("choice", Step::choice, "choicePage", 2, true, "", true, false);
        // The agent-creation row has 3 lit dots, but the dots are hidden. Enabled and prominent
        // are never checked because the forward text is empty.
        row("agentCreation", Step::agentCreation, "embeddedAgentWizard", 3, false, "", true, false);
        row("agentReview", Step::agentReview, "agentReviewPage", 3, true, "次へ：セッション作成", true, false);
        row("session", Step::session, "sessionPage", 4, true, "セッションを作成", true, true);
        row("quickStartReview", Step::quickStartReview, "quickStartReviewPage", 4, true, "この組み合わせで始める",
            true, true);
        row("quickStartProgress", Step::quickStartProgress, "quickStartProgressPage", 4, false, "", true, false);
        row("done", Step::done, "donePage", 5, false, "チャットを始める", true, true);
    }
    void frameOfEachStep()
    {
        QFETCH(int, step);
        QFETCH(QString, page);
        QFETCH(int, lit);
        QFETCH(bool, back);
        QFETCH(QString, forward);
        QFETCH(bool, enabled);
        QFETCH(bool, prominent);
        Sheet sheet;
        enter(sheet, Step(step));
        OnboardingWizardView *view = sheet.view;
        // The sheet has a fixed size on every step, which the embedded wizard width check below
        // depends on.
        QCOMPARE(view->size(), QSize(640, 560));
        QCOMPARE(view->currentPage()->objectName(), page);
        QVERIFY(view->currentPage()->isVisible());
        // Exactly one page is visible per step, except during agent creation, where no step page
        // shows. The page(other) check skips steps that have no page.
        int visiblePages = 0;
        for (Step other : OnboardingWizardViewModel::allSteps())
            visiblePages += view->page(other) && view->page(other)->isVisible();
        QCOMPARE(visiblePages, Step(step) == Step::agentCreation ? 0 : 1);
        const bool framed = Step(step) != Step::agentCreation;
        QCOMPARE(view->dots()->isVisible(), framed);
        QCOMPARE(view->scrollArea()->isVisible(), framed);
        QCOMPARE(sheet.visibleDots(), lit);
        QCOMPARE(view->backButton()->isVisible(), back);
        QCOMPARE(view->forwardButton()->isVisible(), !forward.isEmpty());
        if (!forward.isEmpty()) {
            QCOMPARE(view->forwardButton()->text(), forward);
            QCOMPARE(view->forwardButton()->isEnabled(), enabled);
            QCOMPARE(view->forwardButton()->property("prominent").toBool(), prominent);
        }
        // When unframed, the embedded wizard spans the full 640-pixel width with no dots or scroll
        // area around it.
        if (!framed) // the embedded wizard takes the whole sheet
            QCOMPARE(view->embeddedWizard()->width(), 640);
        // No push button is a default button: Return is the sheet's.
        for (QPushButton *button : view->findChildren<QPushButton *>())
            QVERIFY2(!button->autoDefault() && !button->isDefault(), qPrintable(button->objectName()));
    }

    // However long the texts (a persona, Japanese without spaces), no page is wider than the
    // sheet: long texts wrap or are cut, the page never scrolls sideways. The footer keeps one
    // height whether the step shows two buttons, one or none.
    void pagesFitTheSheet()
    {
        // The footer height is measured on the welcome step and then compared on every other
        // framed step.
        Sheet sheet;
        const int footerHeight = sheet.view->findChild<QWidget *>(QStringLiteral("footer"))->height();
        // Thirteen characters repeated 30 times gives 390 characters with no space, so wrapping
        // cannot rely on word breaks.
        const QString longText = QString(QStringLiteral("とても長いペルソナの説明文")).repeated(30);
        Agent agent = sheet.stored(QStringLiteral("A1"), QStringLiteral("とても長い名前のエージェントさん"));
        agent.persona = longText;
        agent.introduction = longText;
        // The same long-texted copy fills two created agents and three quick-start candidates, so
        // list pages get several long rows.
        sheet.vm().setCreatedAgents({agent, agent});
        sheet.vm().setQuickStartCandidates({agent, agent, agent});
        sheet.vm().setCreatedSessionTitle(longText);
        for (Step step : OnboardingWizardViewModel::allSteps()) {
            if (step == Step::agentCreation)
                continue;
            sheet.vm().setCurrentStep(step);
            // Lets pending layout requests run before widths and heights are read.
            QApplication::processEvents();
            QCOMPARE(sheet.view->findChild<QWidget *>(QStringLiteral("footer"))->height(), footerHeight);
            QWidget *content = sheet.view->scrollArea()->widget();
            // The scroll area's content must fit within its viewport. A wider content widget would
            // mean horizontal scrolling. On failure, the message names the page and both widths.
            QVERIFY2(content->width() <= sheet.view->scrollArea()->viewport()->width(),
                qPrintable(QStringLiteral("%1: %2 > %3")
                               .arg(sheet.view->currentPage()->objectName())
                               .arg(content->width())
                               .arg(sheet.view->scrollArea()->viewport()->width())));
        }
    }

    // The welcome step's forward button follows the trimmed name; the field keeps what is typed.
    void welcomeNameField()
    {
        Sheet sheet;
        auto *welcome = sheet.page<OnboardingWelcomePage>(Step::welcome);
        QLineEdit *field = welcome->nameField();
        // Three spaces are stored as typed, but they trim to nothing, so forward stays disabled
        // and Return leaves the step unchanged.
        QTest::keyClicks(field, QStringLiteral("   "));
        QCOMPARE(sheet.vm().userName(), QStringLiteral("   "));
        QVERIFY(!sheet.view->forwardButton()->isEnabled());
        sheet.press(Qt::Key_Return);
        QCOMPARE(sheet.vm().currentStep(), Step::welcome);
        QTest::keyClicks(field, QStringLiteral("Ann"));
        QVERIFY(sheet.view->forwardButton()->isEnabled());
        sheet.press(Qt::Key_Return);
        QCOMPARE(sheet.vm().currentStep(), Step::choice);
        // Escape from choice goes back to welcome. The field still holds the untrimmed "   Ann",
        // so going back does not reset or trim the text.
        sheet.press(Qt::Key_Escape);
        QCOMPARE(sheet.vm().currentStep(), Step::welcome);
        QCOMPARE(field->text(), QStringLiteral("   Ann"));
    }

    // Each row is a step, one key, and the step expected afterwards. Escape goes back one step
    // except on welcome, progress and done, where it does nothing. Return on choice does nothing
    // because choice has no forward button. Return on review and Enter on session act like
    // forward.
    void keys_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        const auto row = [](const char *name, Step step, Qt::Key key, Step expected) {
            QTest::newRow(name) << int(step) << int(key) << int(expected);
        };
        row("escape on welcome", Step::welcome, Qt::Key_Escape, Step::welcome);
        row("escape on choice", Step::choice, Qt::Key_Escape, Step::welcome);
        row("return on choice", Step::choice, Qt::Key_Return, Step::choice);
        row("escape on review", Step::agentReview, Qt::Key_Escape, Step::choice);
        row("return on review", Step::agentReview, Qt::Key_Return, Step::session);
        row("escape on session", Step::session, Qt::Key_Escape, Step::agentReview);
        row("enter on session", Step::session, Qt::Key_Enter, Step::done);
        row("escape on quick review", Step::quickStartReview, Qt::Key_Escape, Step::choice);
        row("escape on progress", Step::quickStartProgress, Qt::Key_Escape, Step::quickStartProgress);
        row("return on progress", Step::quickStartProgress, Qt::Key_Return, Step::quickStartProgress);
        row("escape on done", Step::done, Qt::Key_Escape, Step::done);
    }
    void keys()
    {
        QFETCH(int, step);
        QFETCH(int, key);
        QFETCH(int, expected);
        Sheet sheet;
        enter(sheet, Step(step));
        sheet.press(key);
        QCOMPARE(int(sheet.vm().currentStep()), expected);
        // No key in the table finishes the sheet: it stays visible and the completion callback
        // never runs.
        QVERIFY(sheet.view->isVisible());
        QCOMPARE(sheet.completed, 0);
    }

    // Neither Escape, the close button nor reject() dismisses the sheet; only its end does.
    void onlyFinishingCloses()
    {
        Sheet sheet;
        // close() returns false when the close is refused, so the close button cannot dismiss the
        // sheet either.
        QVERIFY(!sheet.view->close());
        sheet.view->reject();
        sheet.press(Qt::Key_Escape);
        QVERIFY(sheet.view->isVisible());
        sheet.vm().setCurrentStep(Step::done);
        // Return on done runs forward, which finishes the sheet once. The second Return must not
        // call the completion callback again.
        sheet.press(Qt::Key_Return);
        QCOMPARE(sheet.completed, 1);
        sheet.press(Qt::Key_Return);
        QCOMPARE(sheet.completed, 1);
    }

    // A Return that commits an input method's composition presses nothing.
    void returnCommittingACompositionPressesNothing()
    {
        Sheet sheet;
        sheet.vm().setUserName(QStringLiteral("A"));
        QLineEdit *field = sheet.page<OnboardingWelcomePage>(Step::welcome)->nameField();
        field->setFocus();
        // A preedit event with no commit string leaves "はな" composing. The Return that follows
        // must not advance, even though the name "A" already enables forward.
        QInputMethodEvent composing(QStringLiteral("はな"), {});
        QApplication::sendEvent(field, &composing);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(sheet.vm().currentStep(), Step::welcome);
        // A commit event appends its commit string at the cursor, giving "A花子" in the view model.
        // Only then does Return move to choice.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("花子"));
        QApplication::sendEvent(field, &commit);
        QCOMPARE(sheet.vm().userName(), QStringLiteral("A花子"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(sheet.vm().currentStep(), Step::choice);
    }

    // The manual card starts detection and opens the embedded wizard; its cancel goes back, its
    // completion lists the stored agent.
    void embeddedWizardCancelAndCompletion()
    {
        Sheet sheet;
        sheet.vm().setCurrentStep(Step::choice);
        // The manual card both starts tool probing and switches to the agent-creation step.
        sheet.page<OnboardingChoicePage>(Step::choice)->manualCard()->click();
        QCOMPARE(sheet.f.probe->calls.size(), 3); // the tools are being probed
        QCOMPARE(sheet.vm().currentStep(), Step::agentCreation);
        QPointer<EmbeddedAgentWizard> first = sheet.view->embeddedWizard();
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->view()->leftButton()->text(), QStringLiteral("キャンセル"));
        // In the embedded wizard the left button reads as cancel. Clicking it returns to choice
        // and removes the wizard. QTRY_VERIFY polls the event loop, so the widget may be deleted
        // after the click returns.
        first->view()->leftButton()->click();
        QCOMPARE(sheet.vm().currentStep(), Step::choice);
        QTRY_VERIFY(!first);

        sheet.page<OnboardingChoicePage>(Step::choice)->manualCard()->click();
        // The second run skips the wizard's pages and drives its view model straight to completion
        // with a name set. The right button then stores the agent and moves the sheet to review.
        AgentCreationWizardViewModel *wizard = sheet.vm().agentWizardVM();
        wizard->setName(QStringLiteral("Mia"));
        wizard->setCurrentStep(AgentCreationWizardViewModel::Step::completion);
        QPointer<EmbeddedAgentWizard> second = sheet.view->embeddedWizard();
        second->view()->rightButton()->click();
        QCOMPARE(sheet.vm().currentStep(), Step::agentReview);
        QTRY_VERIFY(!second);
        QCOMPARE(sheet.vm().createdAgents().size(), 1);
        // The agent now exists in the database under the name set in the wizard, not only in the
        // view model's list.
        QCOMPARE(sheet.f.storage.manager().agents().fetchAll().first().name, QStringLiteral("Mia"));
        auto *review = sheet.page<OnboardingAgentReviewPage>(Step::agentReview);
        QCOMPARE(review->findChild<QLabel *>(QStringLiteral("heading"))->text(),
            QStringLiteral("エージェント「Mia」が完成！"));
        // Leaving agent creation brings the framed layout back, with the dots showing again.
        QVERIFY(sheet.view->dots()->isVisible());
    }

    // The card shows the latest agent; from two agents on, the list with a remove button each.
    void reviewAndRemoval()
    {
        Sheet sheet;
        // Both agents are stored, but only Ann is in the created list at first. One agent means
        // the single card with no remove buttons.
        const Agent ann = sheet.stored(QStringLiteral("A1"), QStringLiteral("Ann"));
        const Agent bob = sheet.stored(QStringLiteral("B2"), QStringLiteral("Bob"));
        sheet.vm().setCreatedAgents({ann});
        sheet.vm().setCurrentStep(Step::agentReview);
        auto *review = sheet.page<OnboardingAgentReviewPage>(Step::agentReview);
        QVERIFY(review->removeButtons().isEmpty());
        QVERIFY(review->addButton()->isVisible());
        // Adding a second agent makes the heading name the latest one and switches to the list,
        // with one remove button per agent.
        sheet.vm().addCreatedAgent(bob);
        QCOMPARE(review->findChild<QLabel *>(QStringLiteral("heading"))->text(), QStringLiteral("エージェント「Bob」が完成！"));
        QCOMPARE(review->removeButtons().size(), 2);

        // Removing Ann leaves Bob, and the agents table count drops to 1, so removal deletes the
        // stored row too.
        review->removeButtons().first()->click();
        QTRY_COMPARE(sheet.vm().createdAgents().size(), 1);
        QCOMPARE(sheet.vm().createdAgents().first().id, QStringLiteral("B2"));
        QVERIFY(review->removeButtons().isEmpty()); // one left: no list
        QCOMPARE(sheet.f.count(QStringLiteral("agents")), 1);

        // "もう1体追加" opens a fresh wizard.
        review->addButton()->click();
        QCOMPARE(sheet.vm().currentStep(), Step::agentCreation);
    }

    // Which part the latest card shows: a non-empty introduction wins over a matching preset, a
    // preset label appears only when the introduction is empty, and with neither, nothing is
    // shown.
    void latestCard_data()
    {
        QTest::addColumn<QString>("introduction");
        QTest::addColumn<bool>("presetTraits");
        QTest::addColumn<QString>("shown"); // "introduction", "preset" or "none"
        QTest::newRow("introduction over a preset") << "こんにちは" << true << "introduction";
        QTest::newRow("empty introduction, preset traits") << "" << true << "preset";
        QTest::newRow("neither") << "" << false << "none";
    }
    void latestCard()
    {
        QFETCH(QString, introduction);
        QFETCH(bool, presetTraits);
        QFETCH(QString, shown);
        Sheet sheet;
        // The agent takes the traits of the fourth preset, so matchingPresetId can find a preset
        // for it.
        const TraitPreset preset = PersonaPresets::all().at(3);
        Agent agent = sheet.stored(QStringLiteral("A1"), QStringLiteral("Ann"), presetTraits ? preset.traits : TraitSelection {});
        // Set after storing, so only the in-memory agent passed to the view model has this
        // connector. The chip shows it.
        agent.connector = QStringLiteral("gemini-api");
        agent.introduction = introduction;
        sheet.vm().setCreatedAgents({agent});
        sheet.vm().setCurrentStep(Step::agentReview);
        QWidget *card = sheet.page<OnboardingAgentReviewPage>(Step::agentReview)->latestCard();
        QCOMPARE(card->findChild<CapsuleLabel *>(QStringLiteral("connectorChip"))->text(), QStringLiteral("gemini-api"));
        QCOMPARE(card->findChild<QWidget *>(QStringLiteral("introduction")) != nullptr, shown == QLatin1String("introduction"));
        QLabel *presetLabel = card->findChild<QLabel *>(QStringLiteral("presetLabel"));
        QCOMPARE(presetLabel != nullptr, shown == QLatin1String("preset"));
        if (presetLabel) {
            // The expected label comes from the same lookup the page offers: the matched preset's
            // label, or an empty string when no preset matches.
            QCOMPARE(presetLabel->text(), OnboardingAgentReviewPage::matchingPresetId(agent)
                    ? PersonaPresets::find(*OnboardingAgentReviewPage::matchingPresetId(agent))->label
                    : QString());
            // The preset persona is clamped to at most two lines at a width of 360.
            QCOMPARE(card->findChild<ClampedLabel *>(QStringLiteral("presetPersona"))->lines(360).size() <= 2, true);
        }
    }

    // Ten purposes in two columns; a click selects one, exactly one is selected.
    void purposeGrid()
    {
        Sheet sheet;
        enter(sheet, Step::session);
        auto *page = sheet.page<OnboardingSessionPage>(Step::session);
        const QList<WizardChoiceCard *> &cards = page->purposeCards();
        // The cards follow SessionPurpose::allCases order, and each card's id is that purpose's
        // raw value.
        QCOMPARE(cards.size(), 10);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(cards.at(i)->id(), SessionPurpose::allCases().at(i).rawValue());
        // Two columns: cards 0 and 1 share a row, and card 2 starts a lower one.
        QCOMPARE(cards.at(0)->y(), cards.at(1)->y());
        QVERIFY(cards.at(2)->y() > cards.at(0)->y());
        const auto selected = [&] {
            QStringList ids;
            for (WizardChoiceCard *card : cards)
                if (card->isSelected())
                    ids.append(card->id());
            return ids;
        };
        // Before any click, free_chat is the one selected purpose.
        QCOMPARE(selected(), QStringList {QStringLiteral("free_chat")});
        QTest::mouseClick(cards.at(3), Qt::LeftButton);
        QCOMPARE(sheet.vm().manualSessionPurpose(), SessionPurpose::CodeReview);
        QCOMPARE(selected(), QStringList {QStringLiteral("code_review")});
        // Clicking the selected card again keeps it selected. There is no toggle off, so exactly
        // one card stays selected.
        QTest::mouseClick(cards.at(3), Qt::LeftButton);
        QCOMPARE(selected(), QStringList {QStringLiteral("code_review")});
        // The title is entered as a committed input-method string, as for Japanese text, and
        // reaches the view model unchanged.
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("週次MTG"));
        QApplication::sendEvent(page->titleField(), &typed);
        QCOMPARE(sheet.vm().manualSessionTitle(), QStringLiteral("週次MTG"));
        QCOMPARE(page->participantNames()->text(), QStringLiteral("Ann"));
        // The participant names and avatars follow the created agents. Clearing them empties both.
        sheet.vm().setCreatedAgents({});
        QVERIFY(page->participantNames()->text().isEmpty());
        QCOMPARE(page->participants()->avatars().size(), 0);
    }

    // connectorColor maps a command to a colour token. Known commands have fixed colours. Other
    // commands fall back to the detected connectors: an API connector gives Cyan, a command-line
    // tool gives Gray, and no match gives Gray. The match is case-sensitive, so "Claude" is Gray.
    void chipColours_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("detected"); // "", "cli" or "api"
        QTest::addColumn<int>("token");
        QTest::newRow("claude") << "claude" << "" << int(ColorToken::Purple);
        QTest::newRow("gemini") << "gemini" << "" << int(ColorToken::Blue);
        QTest::newRow("codex") << "codex" << "" << int(ColorToken::Green);
        QTest::newRow("chatgpt-api") << "chatgpt-api" << "" << int(ColorToken::Green);
        QTest::newRow("claude-api") << "claude-api" << "" << int(ColorToken::Orange);
        QTest::newRow("gemini-api") << "gemini-api" << "" << int(ColorToken::Blue);
        QTest::newRow("apple-intelligence") << "apple-intelligence" << "" << int(ColorToken::Cyan);
        QTest::newRow("detected api") << "ollama" << "api" << int(ColorToken::Cyan);
        QTest::newRow("detected tool") << "mytool" << "cli" << int(ColorToken::Gray);
        QTest::newRow("unknown") << "custom-endpoint" << "" << int(ColorToken::Gray);
        QTest::newRow("case matters") << "Claude" << "" << int(ColorToken::Gray);
    }
    void chipColours()
    {
        QFETCH(QString, command);
        QFETCH(QString, detected);
        QFETCH(int, token);
        // An unrelated tool always comes first, so a row passes only if the lookup finds the entry
        // whose name is the command.
        QList<Connector> list {AgentWizardFixture::tool(QStringLiteral("other"))};
        if (detected == QLatin1String("api"))
            list.append(AgentWizardFixture::api(command));
        else if (detected == QLatin1String("cli"))
            list.append(AgentWizardFixture::tool(command));
        QCOMPARE(int(OnboardingScreenRules::connectorColor(command, list)), token);
    }

    // Rows before current are finished, showing skipped when an error is set and completed
    // otherwise. The current row generates even with an error. Later rows wait. With total 0, or
    // an index equal to total, the row waits. For example, index 0, current 1, error true gives
    // skipped.
    void progressStatus_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("status");
        QTest::newRow("later row waits") << 2 << 1 << 3 << false << int(ProgressStatus::waiting);
        QTest::newRow("current row generates") << 1 << 1 << 3 << false << int(ProgressStatus::generating);
        QTest::newRow("an error not yet reached") << 1 << 1 << 3 << true << int(ProgressStatus::generating);
        QTest::newRow("finished row") << 0 << 1 << 3 << false << int(ProgressStatus::completed);
        QTest::newRow("finished with error") << 0 << 1 << 3 << true << int(ProgressStatus::skipped);
        QTest::newRow("nothing to generate") << 0 << 0 << 0 << false << int(ProgressStatus::waiting);
        QTest::newRow("past the total") << 3 << 3 << 3 << false << int(ProgressStatus::waiting);
    }
    void progressStatus()
    {
        QFETCH(int, index);
        QFETCH(int, current);
        QFETCH(int, total);
        QFETCH(bool, error);
        QFETCH(int, status);
        QCOMPARE(int(OnboardingScreenRules::progressStatus(index, current, total, error)), status);
    }

    // The quick start on screen: the proposal with shuffle, then the rows move through their
    // states one introduction at a time, then the done screen names the session.
    void quickStartOnScreen()
    {
        // Builds the sheet with true for the fixture's gated introductions and stores an Anthropic
        // API connector. Its chip therefore reads as the Claude API label and is filled with the
        // Orange token.
        Sheet sheet(true);
        sheet.f.store(AgentWizardFixture::api(QStringLiteral("claude-api"), APIConnectorType::anthropic));
        sheet.vm().setCurrentStep(Step::choice);
        sheet.page<OnboardingChoicePage>(Step::choice)->quickStartCard()->click();
        QCOMPARE(sheet.vm().currentStep(), Step::quickStartReview);
        auto *review = sheet.page<OnboardingQuickStartReviewPage>(Step::quickStartReview);
        QCOMPARE(review->cards().size(), 3);
        QCOMPARE(review->chips().first()->text(), QStringLiteral("Claude API"));
        QCOMPARE(review->chips().first()->fill(), ThemeColors::current(ColorToken::Orange));
        const QList<Agent> before = sheet.vm().quickStartCandidates();
        // Shuffling must change the candidate list while keeping three cards.
        review->shuffleButton()->click();
        QVERIFY(sheet.vm().quickStartCandidates() != before);
        QCOMPARE(review->cards().size(), 3);

        sheet.view->forwardButton()->click();
        QCOMPARE(sheet.vm().currentStep(), Step::quickStartProgress);
        auto *progress = sheet.page<OnboardingProgressPage>(Step::quickStartProgress);
        // The generator's agents list grows by one for each request. fail(i) and resolve(i) settle
        // request i. Requests 0 to 2 belong to the first agent, 3 to the second, and 4 to the
        // third.
        QTRY_COMPARE(sheet.f.generator->agents.size(), 1);
        const auto states = [&] {
            QStringList names;
            for (QWidget *line : progress->statusLines())
                names.append(line->objectName());
            return names;
        };
        QCOMPARE(states(), (QStringList {"generating", "waiting", "waiting"}));
        QCOMPARE(progress->countLabel()->text(), QStringLiteral("0 / 3"));
        // While generating, the footer shows neither back nor forward, which matches Escape doing
        // nothing in the keys test.
        QVERIFY(!sheet.view->backButton()->isVisible() && !sheet.view->forwardButton()->isVisible());
        sheet.f.generator->fail(0, QStringLiteral("boom"));
        // The agent's own connector is the only one: its three models are tried in turn.
        for (int call = 1; call < 3; ++call) {
            QTRY_COMPARE(sheet.f.generator->agents.size(), call + 1);
            sheet.f.generator->fail(call, QStringLiteral("boom"));
        }
        // After three failed requests the first row is skipped and carries a tooltip, and the
        // second row starts generating.
        QTRY_COMPARE(states(), (QStringList {"skipped", "generating", "waiting"}));
        QCOMPARE(progress->statusLines().first()->toolTip(), QStringLiteral("All retry attempts failed"));
        // The bar counts finished rows, skipped ones included: one row is done out of three.
        QCOMPARE(progress->progressBar()->value(), 1);
        QVERIFY(!progress->sessionLine());
        // Resolving request 3 completes the second agent and sends request 4 for the third.
        // Resolving that one ends the run, and the sheet moves to done on its own.
        sheet.f.generator->resolve(3, QStringLiteral("やあ"));
        QTRY_COMPARE(sheet.f.generator->agents.size(), 5);
        sheet.f.generator->resolve(4, QStringLiteral("どうも"));
        QTRY_COMPARE(sheet.vm().currentStep(), Step::done);
        QCOMPARE(states(), (QStringList {"skipped", "completed", "completed"}));
        QCOMPARE(progress->sessionLine()->objectName(), QStringLiteral("sessionCreated"));
        auto *done = sheet.page<OnboardingDonePage>(Step::done);
        QCOMPARE(done->sessionLine()->text(), QStringLiteral("セッション「はじめてのチャット」が作成されました"));
        // The done page lists all three candidates, the skipped one included, and its session line
        // names the session created by the quick start.
        QCOMPARE(done->rows().size(), 3);
    }

    // Each row opens its own agent's profile; the traits' summary shows only when traits are set.
    void doneRowsOpenProfiles()
    {
        Sheet sheet;
        TraitSelection traits;
        traits.tone = ToneTrait::frank;
        // Only Ann has a trait set. Bob's empty selection gives no summary label.
        const Agent ann = sheet.stored(QStringLiteral("A1"), QStringLiteral("Ann"), traits);
        const Agent bob = sheet.stored(QStringLiteral("B2"), QStringLiteral("Bob"));
        sheet.vm().setCreatedAgents({ann, bob});
        sheet.vm().setCurrentStep(Step::done);
        auto *done = sheet.page<OnboardingDonePage>(Step::done);
        // No session was created on this path, so the done page has no session line.
        QVERIFY(!done->sessionLine());
        QCOMPARE(done->rows().size(), 2);
        DoneAgentRow *first = done->rows().at(0);
        DoneAgentRow *second = done->rows().at(1);
        QVERIFY(first->summaryLabel());
        QCOMPARE(first->summaryLabel()->text(), traits.summary());
        QVERIFY(!second->summaryLabel());
        QVERIFY(!first->showPopover());
        // The click lands 4 pixels from the first row's right edge. The second row is clicked at
        // its centre. Both open a popover.
        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(first->width() - 4, first->height() / 2));
        QVERIFY(first->showPopover());
        QCOMPARE(qobject_cast<AgentProfilePopover *>(first->popover()->content())->agent().id, QStringLiteral("A1"));
        first->popover()->close();
        // Closing the popover clears the row's state, which QTRY waits for through the event loop.
        QTRY_VERIFY(!first->showPopover());
        QTest::mouseClick(second, Qt::LeftButton);
        QVERIFY(second->showPopover());
        QCOMPARE(qobject_cast<AgentProfilePopover *>(second->popover()->content())->agent().name, QStringLiteral("Bob"));
        second->popover()->close();
    }

    // "チャットを始める" records onboarding, reloads the app's lists, opens the new session and
    // completes; without a session the selection stays.
    void startChat_data()
    {
        QTest::addColumn<bool>("withSession");
        QTest::newRow("with a session") << true;
        QTest::newRow("without") << false;
    }
    void startChat()
    {
        QFETCH(bool, withSession);
        Sheet sheet;
        // An existing session "OLD" is loaded and selected, so the test can see whether finishing
        // replaces the selection.
        sheet.f.storage.addSession(QStringLiteral("OLD"), QStringLiteral("Old"));
        sheet.app->reloadSessions();
        sheet.app->setSelectedSessionId(QStringLiteral("OLD"));
        // The name is given with surrounding spaces. The stored setting must be the trimmed "Ann".
        sheet.vm().setUserName(QStringLiteral(" Ann "));
        sheet.vm().setCreatedAgents({sheet.stored(QStringLiteral("A1"), QStringLiteral("Mia"))});
        sheet.vm().setCurrentStep(Step::session);
        // Making session inserts fail means the session step still moves to done, but without a
        // created session.
        if (!withSession)
            sheet.f.failInserts(QStringLiteral("sessions"));
        sheet.view->forwardButton()->click();
        QCOMPARE(sheet.vm().currentStep(), Step::done);
        // The spy starts only after reaching done, so it counts only the agent reload done when
        // finishing.
        QSignalSpy agents(sheet.app.get(), &AppViewModel::agentsChanged);
        sheet.view->forwardButton()->click();
        QCOMPARE(sheet.completed, 1);
        QVERIFY(agents.count() >= 1);
        QCOMPARE(sheet.app->agents().size(), 1);
        // The app's lists were reloaded from the database. The new session appears only when the
        // insert succeeded. Without it, the selection stays on "OLD".
        QCOMPARE(sheet.app->sessions().size(), withSession ? 2 : 1);
        QCOMPARE(sheet.app->selectedSessionId(),
            withSession ? sheet.vm().createdSessionId() : std::optional<QString>(QStringLiteral("OLD")));
        QCOMPARE(sheet.f.setting(QStringLiteral("onboarding.completed")), std::optional<QString>(QStringLiteral("true")));
        QCOMPARE(sheet.f.setting(QStringLiteral("onboarding.userName")), std::optional<QString>(QStringLiteral("Ann")));
        // Finishing writes the completed flag and the trimmed name to the settings, and records
        // the analytics event exactly once.
        QCOMPARE(sheet.f.analyticsClient.events.count(QStringLiteral("onboarding.completed")), 1);
    }

    // Each activation of the application reads the sign-in states again, once.
    void refreshOnActivation()
    {
        Sheet sheet;
        QSignalSpy statuses(&sheet.vm(), &OnboardingWizardViewModel::connectorAuthStatusesChanged);
        // The signal is emitted by hand to act like the application becoming active. Each active
        // emission refreshes the sign-in statuses once.
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(statuses.count(), 1);
        QCOMPARE(sheet.vm().connectorAuthStatuses().size(), 2);
        AgentWizardFixture::signIn(QStringLiteral("gemini"), 40);
        // Going inactive does not refresh, so the count stays at 1 even though a sign-in state
        // changed.
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(statuses.count(), 1);
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(statuses.count(), 2);
        // The refresh on the next activation picks up the gemini sign-in made between the two
        // reads.
        QVERIFY(sheet.vm().connectorAuthStatuses().value(QStringLiteral("gemini")).isAuthenticated());
    }
};

// QTEST_MAIN sets up the application object and runs the private slots. The moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestOnboardingWizardView)
#include "tst_OnboardingWizardView.moc"
