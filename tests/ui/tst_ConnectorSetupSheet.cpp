/*
 * Checks the connector setup sheet through its widgets: which screen each initial mode shows, when
 * the completed signal fires and with which bool, and how Escape, Return and the close button act.
 * It also checks how row cards render each detection and sign-in status and how the command-line
 * tool wizard moves through its two steps. A fresh ConnectorSetupFixture per test supplies the
 * database, a temporary tools directory, fake HTTP servers and a fake terminal. openSheet builds a
 * sheet for the mode asked for over the shared window. Most cases must wait for the sheet's own
 * detection to end before using the list, and the quit case must stay last because it ends the
 * event loop.
 */
#include "ui/ConnectorSetupFixture.h"
#include "ui/common/SegmentedPicker.h"
#include "ui/common/ToggleSwitch.h"
#include "ui/common/ToneLabel.h"
#include "ui/connectors/APIWizardView.h"
#include "ui/connectors/CLIWizardView.h"
#include "ui/connectors/ConnectorListScreen.h"
#include "ui/connectors/ConnectorRowCard.h"
#include "ui/connectors/ConnectorSetupIcon.h"
#include "ui/connectors/ConnectorSetupSheet.h"
#include "ui/connectors/ConnectorStatusArea.h"
#include "ui/connectors/ConnectorWizardHeader.h"
#include "ui/connectors/SavedAPIConnectorRow.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using VM = ConnectorSetupViewModel;
using Mode = ConnectorSetupSheet::InitialMode;
using Status = VM::DetectionStatus;

namespace {

// Keys sent to the sheet itself reach its Escape and Return handling; keys sent to a field reach
// only that field.
void press(QWidget *target, Qt::Key key)
{
    QTest::keyClick(target, key);
}

} // namespace

// The sheet as a person sees it: which screen shows, when it reports completion, Escape and
// Return, the list's rows and badges, the tool wizard's two steps, and its alerts.
class TestConnectorSetupSheet : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ConnectorSetupFixture> m_fx;
    // Shown once for the whole run and used as the parent of every sheet, so it outlives each
    // test's fixture.
    QWidget m_window;

    static void waitForDetection(ConnectorSetupSheet &sheet)
    {
        // Detection runs tool scripts and server requests, so up to 15 seconds are allowed before
        // the test fails.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.viewModel().isDetecting(), 15000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Large enough to hold a list sheet of 540 by 560.
        m_window.resize(800, 700);
        m_window.show();
    }

    void init() { m_fx = std::make_unique<ConnectorSetupFixture>(); }
    void cleanup() { m_fx.reset(); }

    void wizardSheetsCompleteWhenTheyReturnToTheList()
    {
        auto add = m_fx->openSheet(Mode::addAPI(), &m_window);
        QSignalSpy completed(add.get(), &ConnectorSetupSheet::completed);
        // An add-API sheet opens straight on the API wizard and never builds a list screen.
        QCOMPARE(add->shownScreen(), add->apiWizard());
        // 540 by 480 is the wizard-only size, while a list sheet is 540 by 560.
        QCOMPARE(add->size(), QSize(540, 480));
        QVERIFY(completed.isEmpty()); // opening moved to the wizard without completing
        QVERIFY(!add->listScreen());
        press(add.get(), Qt::Key_Escape);
        QCOMPARE(completed.size(), 1);
        // With no list to go back to, Escape in the wizard completes the sheet with false.
        QCOMPARE(completed.first().first().toBool(), false);
        QVERIFY(add->isVisible()); // never closes itself

        // Editing opens on the credentials, without a back button, and saving completes with true.
        auto edit = m_fx->openSheet(Mode::editAPI(ConnectorSetupFixture::apiConnector(
                                        QStringLiteral("my-server"), APIConnectorType::openaiCompatible)),
            &m_window);
        QSignalSpy saved(edit.get(), &ConnectorSetupSheet::completed);
        QCOMPARE(edit->apiWizard()->header()->title(), QStringLiteral("OpenAI互換APIの設定"));
        QVERIFY(!edit->apiWizard()->header()->backButton()->isVisible());
        QVERIFY(edit->apiWizard()->saveButton()->isVisible());
        // Saving stores the connector, and completed arrives only afterwards, hence the polling
        // comparison.
        edit->apiWizard()->saveButton()->click();
        QTRY_COMPARE(saved.size(), 1);
        QCOMPARE(saved.first().first().toBool(), true);
        QCOMPARE(edit->shownScreen()->objectName(), QString()); // the empty screen, never the list
        // The saved connector is fetched by the name it was given when editing began.
        QVERIFY(m_fx->db().connectors().fetch(QStringLiteral("my-server")));
    }

    // A list sheet keeps its size through a wizard; the wizard returns to the list; only the
    // list's buttons complete it.
    void listSheetCompletesFromItsFooter()
    {
        auto list = m_fx->openSheet(Mode::list(), &m_window);
        QSignalSpy completed(list.get(), &ConnectorSetupSheet::completed);
        // The list size, which must stay the same after moving into the wizard below.
        QCOMPARE(list->size(), QSize(540, 560));
        QCOMPARE(list->shownScreen(), list->listScreen());
        // Detection starts as soon as the sheet opens, and save stays disabled until it ends.
        QVERIFY(list->viewModel().isDetecting());
        QVERIFY(!list->listScreen()->saveButton()->isEnabled());
        waitForDetection(*list);

        list->listScreen()->addAPIButton()->click();
        QCOMPARE(list->shownScreen(), list->apiWizard());
        QCOMPARE(list->size(), QSize(540, 560));
        // In a wizard opened from the list, Escape only goes back to the list; the second Escape
        // on the list is what completes with false.
        press(list.get(), Qt::Key_Escape);
        QCOMPARE(list->shownScreen(), list->listScreen());
        QVERIFY(completed.isEmpty());

        press(list.get(), Qt::Key_Escape);
        QCOMPARE(completed.size(), 1);
        QCOMPARE(completed.first().first().toBool(), false);
    }

    void saveStoresAndCompletes()
    {
        // A fake tool script that prints a version, so detection finds one tool and save becomes
        // enabled.
        m_fx->writeTool(QStringLiteral("claude"), "echo 2.0.0");
        auto list = m_fx->openSheet(Mode::list(), &m_window);
        QSignalSpy completed(list.get(), &ConnectorSetupSheet::completed);
        waitForDetection(*list);
        QVERIFY(list->listScreen()->saveButton()->isEnabled());
        // Return on the sheet acts as the footer's save: completed with true, and the found tool
        // is stored.
        press(list.get(), Qt::Key_Return);
        QCOMPARE(completed.size(), 1);
        QCOMPARE(completed.first().first().toBool(), true);
        QVERIFY(m_fx->db().connectors().fetch(QStringLiteral("claude")));
    }

    // The first launch's sheet may be closed without a connector (the window's empty states
    // lead back to it); the footer says why saving is off until a connector is on, and a saved
    // API connector is enough.
    void firstLaunchMayCloseWithoutAConnector_data()
    {
        // Three ways to close; each must complete exactly once with false.
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("the close button") << "close";
    }

    void firstLaunchMayCloseWithoutAConnector()
    {
        QFETCH(QString, how);
        // The third argument opens the sheet in first-launch mode.
        auto first = m_fx->openSheet(Mode::list(), &m_window, true);
        QSignalSpy completed(first.get(), &ConnectorSetupSheet::completed);
        waitForDetection(*first);
        ConnectorListScreen *screen = first->listScreen();
        QVERIFY(screen->cancelButton()->isVisible());
        QVERIFY(screen->validationLabel()->isVisible());
        QCOMPARE(
            screen->validationLabel()->text(), QStringLiteral("少なくとも1つのコネクタを有効にしてください"));
        QVERIFY(!screen->saveButton()->isEnabled());
        // With save disabled, Return emits nothing.
        press(first.get(), Qt::Key_Return);
        QVERIFY(completed.isEmpty());

        // An API connector stored behind the sheet counts once the view model reloads saved API
        // connectors, which hides the validation text and enables save.
        m_fx->db().connectors().upsert(
            ConnectorSetupFixture::apiConnector(QStringLiteral("claude-api"), APIConnectorType::anthropic));
        first->viewModel().loadSavedAPIConnectors();
        QVERIFY(!screen->validationLabel()->isVisible());
        QVERIFY(screen->saveButton()->isEnabled());

        // Even with save now possible, each closing path reports false because nothing was saved.
        if (how == QLatin1String("cancel"))
            screen->cancelButton()->click();
        else if (how == QLatin1String("escape"))
            press(first.get(), Qt::Key_Escape);
        else
            first->close();
        QCOMPARE(completed.size(), 1);
        QCOMPARE(completed.first().first().toBool(), false);
    }

    // A local server started after the sheet appeared is found by a new detection in the
    // sheet, without a restart.
    void redetectionFindsAServerStartedLater()
    {
        // The first port returned is reused below for the fake server, so the local server it
        // describes is not found by the first detection.
        const int port = ConnectorSetupFixture::closedPort();
        m_fx->localServers = CLIDetector::localServers(port, ConnectorSetupFixture::closedPort());
        auto first = m_fx->openSheet(Mode::list(), &m_window, true);
        waitForDetection(*first);
        ConnectorListScreen *screen = first->listScreen();
        QCOMPARE(screen->rowCard(QStringLiteral("ollama"))->statusArea()->text(), QStringLiteral("未検出"));
        QVERIFY(!screen->saveButton()->isEnabled());

        FakeHttpServer ollama;
        // Listening starts only after the first detection, as a server started while the sheet is
        // already open.
        QVERIFY(ollama.listen(quint16(port)));
        ollama.setDefaultReply(FakeHttpReply::json(200, R"({"data":[{"id":"llama3"}]})"));
        screen->refreshButton()->click(); // the sign-in alone: no server is asked
        QVERIFY(ollama.requests().isEmpty());
        // Redetect is offered while no detection runs and hides as soon as one starts.
        QVERIFY(screen->redetectButton()->isVisible());
        screen->redetectButton()->click();
        QVERIFY(first->viewModel().isDetecting() && !screen->redetectButton()->isVisible());
        waitForDetection(*first);
        // Exactly one request, made by the redetection alone.
        QCOMPARE(ollama.requests().size(), 1);
        // The reply lists one model id, so the row shows a count of one model.
        QCOMPARE(screen->rowCard(QStringLiteral("ollama"))->statusArea()->text(), QStringLiteral("1モデル"));
        QVERIFY(screen->saveButton()->isEnabled());
        // Detecting the server already stored it in the database, without pressing save.
        QVERIFY(m_fx->db().connectors().fetch(QStringLiteral("ollama")));
    }

    // Switching off a stored connector that agents use does not remove it: the save is refused
    // with the alert naming them, the switch is on again and the sheet stays open.
    void switchingOffAConnectorInUseIsRefused()
    {
        // Two tools are found and the second is already signed in; only the first is stored, and
        // an agent uses it.
        m_fx->writeTool(QStringLiteral("claude"), "echo 2.0.0");
        m_fx->writeTool(QStringLiteral("gemini"), "echo 0.9.0");
        m_fx->setSignedIn(QStringLiteral("gemini"), true);
        m_fx->db().connectors().upsert(ConnectorSetupFixture::cliConnector(QStringLiteral("claude")));
        Agent agent = m_fx->storage.addAgent(
            QStringLiteral("A1"), QStringLiteral("アリス"), QStringLiteral("2026-01-01"));
        agent.connector = QStringLiteral("claude");
        m_fx->db().agents().update(agent);
        auto list = m_fx->openSheet(Mode::list(), &m_window);
        QSignalSpy completed(list.get(), &ConnectorSetupSheet::completed);
        waitForDetection(*list);
        ConnectorRowCard *claude = list->listScreen()->rowCard(QStringLiteral("claude"));
        QVERIFY(claude->enableSwitch()->isChecked());
        // The click turns the in-use connector's switch off and leaves save enabled.
        claude->enableSwitch()->click();
        QVERIFY(!claude->enableSwitch()->isChecked());
        QVERIFY(list->listScreen()->saveButton()->isEnabled());
        list->listScreen()->saveButton()->click();

        // Refused as a whole: gemini, switched on, is not stored either.
        QVERIFY(completed.isEmpty());
        // Only the first connector remains stored, so the second tool, though switched on, was not
        // saved either.
        QCOMPARE(m_fx->storedCommands(), QStringList {QStringLiteral("claude")});
        QVERIFY(claude->enableSwitch()->isChecked());
        QMessageBox *box = list->deleteBlockedBox();
        QVERIFY(box && box->isVisible());
        QVERIFY(box->informativeText().contains(QStringLiteral("アリス")));
        // After the alert is dismissed the in-use switch is back on, so the same save now goes
        // through and stores both tools.
        box->button(QMessageBox::Ok)->click();
        list->listScreen()->saveButton()->click();
        QCOMPARE(completed.size(), 1);
        QCOMPARE(m_fx->storedCommands(), (QStringList {"claude", "gemini"}));
    }

    // Closing the sheet aborts the connection test it started: the server sees the connection
    // closed at once.
    void closingTheSheetAbortsItsTest()
    {
        // The server accepts requests and never answers, so the test's connection stays open until
        // the client drops it.
        m_fx->api.setDefaultReply(FakeHttpReply::silent());
        auto add = m_fx->openSheet(Mode::addAPI(), &m_window);
        VM &vm = add->viewModel();
        vm.selectProvider(APIConnectorType::openaiCompatible);
        // Points the wizard at the fake server's /v1 path before starting the test.
        vm.editAPIBaseURL(m_fx->api.urlText(QStringLiteral("/v1")));
        add->apiWizard()->testButton()->click();
        QTRY_COMPARE(m_fx->api.openConnections(), 1);
        // Ends the dialog as rejected, and the open connection count must then fall to zero.
        add->finish(QDialog::Rejected);
        QTRY_COMPARE(m_fx->api.openConnections(), 0);
    }

    void statusArea_data()
    {
        // Each row gives the view-model row, the sign-in status passed to the card, then the
        // expected symbol, text, detail and whether the sign-in button shows.
        QTest::addColumn<VM::ConnectorRow>("shown");
        QTest::addColumn<std::optional<ConnectorAuthStatus>>("status");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("signInButton");

        const auto none = std::optional<ConnectorAuthStatus>();
        // Pending and detecting rows have no symbol and no detail.
        QTest::newRow("pending") << setupRow("claude", Status::pending()) << none << ""
                                 << "待機中"
                                 << "" << false;
        QTest::newRow("detecting") << setupRow("claude", Status::detecting()) << none << ""
                                   << "検出中..."
                                   << "" << false;
        QTest::newRow("not found") << setupRow("codex", Status::notFound()) << none << "xmark.circle"
                                   << "未検出"
                                   << "" << false;
        QTest::newRow("claude without version")
            << setupRow("claude", Status::found(ConnectorSetupFixture::cliConnector("claude"))) << none
            << "checkmark.circle.fill"
            << ""
            << "" << false;
        QTest::newRow("claude with version")
            << setupRow("claude", Status::found(ConnectorSetupFixture::cliConnector("claude", "2.1.3")))
            << none << "checkmark.circle.fill"
            << "2.1.3"
            << "" << false;
        QTest::newRow("server without models")
            << setupRow("ollama", Status::found(ConnectorSetupFixture::cliConnector("ollama", "9.9")),
                   VM::ConnectorRowKind::localAPI(0))
            << none << "checkmark.circle.fill"
            << "0モデル"
            << "" << false;
        // An outdated tool without a version shows a fixed unknown text, with the required minimum
        // version in the detail.
        QTest::newRow("outdated without version")
            << setupRow("claude", Status::outdated(ConnectorSetupFixture::cliConnector("claude"), "2.0.0"))
            << none << "exclamationmark.triangle.fill"
            << "不明"
            << "v2.0.0 以上が必要" << false;
        // For this tool, a found row with no sign-in status at all already asks for sign-in.
        QTest::newRow("gemini, no status yet")
            << setupRow("gemini", Status::found(ConnectorSetupFixture::cliConnector("gemini"))) << none
            << "lock.fill"
            << "認証が必要"
            << "" << true;
        // An in-progress or failed sign-in keeps the sign-in button visible.
        QTest::newRow("codex in progress")
            << setupRow("codex", Status::found(ConnectorSetupFixture::cliConnector("codex")))
            << std::optional(ConnectorAuthStatus::inProgress()) << "circle.fill"
            << "ターミナルで認証..."
            << "" << true;
        // A failed sign-in shows its error message as the status text.
        QTest::newRow("codex failed")
            << setupRow("codex", Status::found(ConnectorSetupFixture::cliConnector("codex")))
            << std::optional(ConnectorAuthStatus::error("no terminal")) << "exclamationmark.triangle"
            << "no terminal"
            << "" << true;
        // Once signed in, the signed-in text shows only when no version is known; the next row
        // shows the version instead.
        QTest::newRow("gemini signed in, no version")
            << setupRow("gemini", Status::found(ConnectorSetupFixture::cliConnector("gemini")))
            << std::optional(ConnectorAuthStatus::authenticated()) << "checkmark.circle.fill"
            << "認証済み"
            << "" << false;
        QTest::newRow("gemini signed in, with version")
            << setupRow("gemini", Status::found(ConnectorSetupFixture::cliConnector("gemini", "0.9.1")))
            << std::optional(ConnectorAuthStatus::authenticated()) << "checkmark.circle.fill"
            << "0.9.1"
            << "" << false;
        // A tool that is not found asks for no sign-in, whatever it would need once found.
        QTest::newRow("gemini not found needs nothing")
            << setupRow("gemini", Status::notFound()) << none << "xmark.circle"
            << "未検出"
            << "" << false;
    }

    void statusArea()
    {
        QFETCH(VM::ConnectorRow, shown);
        QFETCH(std::optional<ConnectorAuthStatus>, status);
        QFETCH(QString, symbol);
        QFETCH(QString, text);
        QFETCH(QString, detail);
        QFETCH(bool, signInButton);
        ConnectorRowCard card(shown);
        card.setRow(shown, status);
        QCOMPARE(card.statusArea()->symbolName(), symbol);
        QCOMPARE(card.statusArea()->text(), text);
        QCOMPARE(card.statusArea()->detail(), detail);
        // Busy state, switch visibility and dimming are derived from the row's status case instead
        // of being listed in each data row.
        QCOMPARE(card.statusArea()->isBusy(), shown.status.kind == Status::Case::detecting);
        QCOMPARE(card.signInButton()->isVisibleTo(&card), signInButton);
        QCOMPARE(card.enableSwitch()->isVisibleTo(&card), shown.status.isFound());
        QCOMPARE(card.isDimmed(),
            shown.status.kind == Status::Case::notFound || shown.status.kind == Status::Case::outdated);
    }

    // The list after detection: tool rows, server rows, API cards without the stored servers,
    // and the controls that act on them.
    void listShowsRowsAndCards()
    {
        m_fx->writeTool(QStringLiteral("gemini"), "echo 0.9.1");
        // A stored API connector named like a local server row, and one with no provider; only the
        // second shows as an API card.
        m_fx->db().connectors().upsert(ConnectorSetupFixture::apiConnector(
            QStringLiteral("ollama"), APIConnectorType::openaiCompatible));
        m_fx->db().connectors().upsert(
            ConnectorSetupFixture::apiConnector(QStringLiteral("groq"), std::nullopt));
        auto list = m_fx->openSheet(Mode::list(), &m_window);
        ConnectorListScreen *screen = list->listScreen();
        // Before detection ends, the no-tools text and refresh are hidden, and each tool row reads
        // as detecting.
        QVERIFY(!screen->noToolsLabel()->isVisible());
        QVERIFY(!screen->refreshButton()->isVisible());
        QCOMPARE(
            screen->rowCard(QStringLiteral("claude"))->statusArea()->text(), QStringLiteral("検出中..."));
        waitForDetection(*list);
        QVERIFY(screen->refreshButton()->isVisible());

        // The connector named like a local server is left out of the API cards.
        QCOMPARE(screen->apiRowCommands(), QStringList {QStringLiteral("groq")});
        SavedAPIConnectorRow *groq = screen->apiRow(QStringLiteral("groq"));
        auto *icon = groq->findChild<ConnectorSetupIcon *>();
        // With no provider, the card falls back to a generic server symbol in teal and shows only
        // its name, with no provider label.
        QCOMPARE(icon->resource(), ConnectorIconResource::system(QStringLiteral("server.rack")));
        QCOMPARE(icon->tone(), ColorToken::Teal);
        QVERIFY(!groq->findChild<ToneLabel *>(QStringLiteral("apiConnectorProvider")));
        QCOMPARE(
            groq->findChild<ToneLabel *>(QStringLiteral("apiConnectorName"))->text(), QStringLiteral("groq"));

        // gemini: found, off, to be signed in; its switch turns it on and blocks the save.
        ConnectorRowCard *gemini = screen->rowCard(QStringLiteral("gemini"));
        QVERIFY(gemini->signInButton()->isVisible());
        QVERIFY(!gemini->enableSwitch()->isChecked());
        QTest::mouseClick(gemini->enableSwitch(), Qt::LeftButton);
        // The click reaches the view model: its second row is now enabled.
        QVERIFY(list->viewModel().rows().at(1).isEnabled);
        QVERIFY(gemini->enableSwitch()->isChecked());
        // An enabled row that still needs sign-in blocks save and explains why in the validation
        // text.
        QCOMPARE(screen->validationLabel()->text(), QStringLiteral("有効なコネクタの認証を完了してください"));
        QVERIFY(!screen->saveButton()->isEnabled());
        // A not-found row has no switch to flip.
        QVERIFY(!screen->rowCard(QStringLiteral("codex"))->enableSwitch()->isVisible());

        // Signing in through the terminal, then the list's refresh after coming back.
        gemini->signInButton()->click();
        // The sign-in shows its in-progress text and keeps the button visible.
        QCOMPARE(gemini->statusArea()->text(), QStringLiteral("ターミナルで認証..."));
        QVERIFY(gemini->signInButton()->isVisible());
        m_fx->setSignedIn(QStringLiteral("gemini"), true);
        // The fake now reports this tool as signed in; the refresh re-reads the sign-in states,
        // and the row shows its version instead.
        screen->refreshButton()->click();
        QCOMPARE(gemini->statusArea()->text(), QStringLiteral("0.9.1"));
        QVERIFY(!gemini->signInButton()->isVisible());
        QVERIFY(screen->saveButton()->isEnabled());

        // Deleting a card no agent uses removes it at once.
        groq->deleteButton()->click();
        // The card is removed once the delete completes, so the test polls for the empty list.
        QTRY_COMPARE(screen->apiRowCommands(), QStringList());
    }

    void noToolsTextOnlyWithoutDetection()
    {
        auto list = m_fx->openSheet(Mode::list(), &m_window);
        // Empty rows with detection off is the state that shows the no-tools text; turning
        // detection back on hides it.
        list->viewModel().setRows({});
        list->viewModel().setIsDetecting(false);
        QVERIFY(list->listScreen()->noToolsLabel()->isVisible());
        list->viewModel().setIsDetecting(true);
        QVERIFY(!list->listScreen()->noToolsLabel()->isVisible());
        // Waits out the detection begun when the sheet opened, so it does not run on past this
        // test.
        waitForDetection(*list);
    }

    void returningToTheAppRefreshesOnce()
    {
        auto list = m_fx->openSheet(Mode::list(), &m_window);
        waitForDetection(*list);
        VM &vm = list->viewModel();
        // Marked in progress, as while a sign-in terminal is open.
        vm.setConnectorAuthStatuses({{QStringLiteral("codex"), ConnectorAuthStatus::inProgress()}});
        QTest::qWait(1100); // clear of the window's own activation when it opened
        // Noting a return re-checks the in-progress sign-in, which the fixture reports as not
        // signed in.
        list->noteActivation();
        QCOMPARE(
            vm.authStatus(QStringLiteral("codex")), std::optional(ConnectorAuthStatus::notAuthenticated()));
        vm.setConnectorAuthStatuses({{QStringLiteral("codex"), ConnectorAuthStatus::inProgress()}});
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(list.get(), &activate); // the second notice of the same return
        // Coming right after the first notice, this activation is ignored, so the status set again
        // stays in progress.
        QCOMPARE(vm.authStatus(QStringLiteral("codex")), std::optional(ConnectorAuthStatus::inProgress()));
    }

    void deleteBlockedAlert()
    {
        auto list = m_fx->openSheet(Mode::list(), &m_window);
        waitForDetection(*list);
        // Setting the names and the flag on the view model alone makes the sheet show its message
        // box.
        list->viewModel().setDeleteBlockedAgentNames({QStringLiteral("アリス"), QStringLiteral("Bob")});
        list->viewModel().setDeleteBlockedAlert(true);
        QMessageBox *box = list->deleteBlockedBox();
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("削除できません"));
        QCOMPARE(box->informativeText(),
            QStringLiteral("以下のエージェントがこのコネクタを使用中です:\nアリス, Bob\n\n"
                           "先にエージェントのコネクタを変更してください"));
        box->button(QMessageBox::Ok)->click();
        // Pressing OK clears the view model's flag.
        QVERIFY(!list->viewModel().deleteBlockedAlert());
    }

    void noTerminalShowsTheCommand()
    {
        m_fx->writeTool(QStringLiteral("codex"), "echo 0.46.0");
        // The fake terminal refuses to open.
        m_fx->terminal->answer = false;
        auto list = m_fx->openSheet(Mode::list(), &m_window);
        waitForDetection(*list);
        list->listScreen()->rowCard(QStringLiteral("codex"))->signInButton()->click();
        QMessageBox *box = list->terminalBox();
        QVERIFY(box && box->isVisible());
        // The message names the tool's command file in selectable text, so it can be copied.
        QVERIFY(box->informativeText().contains(QStringLiteral("colloquin-auth-codex.command")));
        QVERIFY(box->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(list->listScreen()->rowCard(QStringLiteral("codex"))->statusArea()->text(),
            QStringLiteral("ターミナルを開けませんでした"));
        box->button(QMessageBox::Ok)->click();
    }

    // While the tool's version is probed the footer is off and Escape waits: the add always
    // finishes.
    void addingCannotBeCancelledHalfway()
    {
        // The script sleeps a second before printing, keeping the add in progress long enough to
        // press Escape.
        const QString slow = m_fx->writeTool(QStringLiteral("claude"), "sleep 1; echo 1.2.3");
        auto add = m_fx->openSheet(Mode::addCLI(), &m_window);
        QSignalSpy completed(add.get(), &ConnectorSetupSheet::completed);
        CLIWizardView *wizard = add->cliWizard();
        QTest::keyClicks(wizard->pathField(), slow);
        // Return in the path field verifies the path, Next moves to the settings step, and Add
        // starts the version probe.
        press(wizard->pathField(), Qt::Key_Return);
        wizard->nextButton()->click();
        wizard->addButton()->click();
        QVERIFY(add->viewModel().isAddingCLI());
        QVERIFY(!wizard->addButton()->isEnabled() && !wizard->cancelButton()->isEnabled());
        // Escape is ignored while the add runs; the sheet completes only when the probe ends, with
        // true and the probed version stored.
        press(add.get(), Qt::Key_Escape);
        QVERIFY(completed.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, 15000);
        QCOMPARE(completed.first().first().toBool(), true);
        QCOMPARE(m_fx->db().connectors().fetch(QStringLiteral("claude"))->version,
            std::optional(QStringLiteral("1.2.3")));
    }

    // Both steps of the tool wizard, through the keyboard and the buttons a person uses.
    void toolWizardSteps()
    {
        const QString claude = m_fx->writeTool(QStringLiteral("claude"), "echo 2.1.3");
        const QString codex = m_fx->writeTool(QStringLiteral("codex"), "echo 0.46.0");
        // Written with false, and the wizard then reports the path as no executable file.
        m_fx->writeTool(QStringLiteral("gemini"), "echo 1", false);
        auto add = m_fx->openSheet(Mode::addCLI(), &m_window);
        QSignalSpy completed(add.get(), &ConnectorSetupSheet::completed);
        CLIWizardView *wizard = add->cliWizard();
        QCOMPARE(add->shownScreen(), wizard);
        QCOMPARE(wizard->header()->title(), QStringLiteral("CLIツールを追加"));
        QVERIFY(!wizard->nextButton()->isEnabled());

        QTest::keyClicks(wizard->pathField(), m_fx->tools.path() + QStringLiteral("/gemini"));
        press(wizard->pathField(), Qt::Key_Return);
        QVERIFY(wizard->errorLabel()->isVisible());
        QCOMPARE(wizard->errorLabel()->text(), QStringLiteral("実行可能ファイルが見つかりません"));
        QVERIFY(!wizard->detectionBox()->isVisible());
        press(add.get(), Qt::Key_Return); // "次へ" is off: nothing
        QCOMPARE(add->viewModel().cliWizardStep(), VM::CLIWizardStep::pathInput);

        wizard->pathField()->clear();
        QTest::keyClicks(wizard->pathField(), codex);
        wizard->verifyButton()->click();
        QVERIFY(!wizard->errorLabel()->isVisible());
        // Verification identifies the tool from its path and enables Next.
        QCOMPARE(wizard->detectionLabel()->text(), QStringLiteral("Codex CLI として検出されました"));
        QVERIFY(wizard->nextButton()->isEnabled());
        wizard->nextButton()->click();
        QCOMPARE(wizard->header()->title(), QStringLiteral("Codex CLI の設定"));
        QVERIFY(wizard->codexBox()->isVisible() && !wizard->claudeBox()->isVisible());
        // This tool's settings step starts on workspace-write, and segment 0 is read-only.
        QCOMPARE(wizard->sandboxPicker()->value(), QStringLiteral("workspace-write"));
        wizard->sandboxPicker()->segment(0)->click();
        QCOMPARE(add->viewModel().manualCLICodexSandboxMode(), QStringLiteral("read-only"));
        wizard->header()->backButton()->click();
        QCOMPARE(wizard->pathField()->text(), codex); // the path survives a step back

        // Selecting all lets the typed path replace the old one.
        wizard->pathField()->selectAll();
        QTest::keyClicks(wizard->pathField(), claude);
        wizard->verifyButton()->click();
        wizard->nextButton()->click();
        QVERIFY(wizard->claudeBox()->isVisible());
        // The other tool's settings step offers three effort choices.
        QCOMPARE(wizard->effortPicker()->count(), 3);
        wizard->webSearchBox()->click();
        QVERIFY(add->viewModel().manualCLIWebSearch());
        press(add.get(), Qt::Key_Return); // "追加"
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, 15000);
        QCOMPARE(completed.first().first().toBool(), true);
        // The stored version is the one the script printed.
        QCOMPARE(m_fx->db().connectors().fetch(QStringLiteral("claude"))->version,
            std::optional(QStringLiteral("2.1.3")));
    }

    // Last: it quits the event loop. The first launch's sheet waves nothing away, but it gives
    // way to the application's quit (a kill, a log-out): a refused close would cancel the quit.
    void firstLaunchSheetGivesWayToTheQuit()
    {
        auto first = m_fx->openSheet(Mode::list(), &m_window, true);
        QVERIFY(QTest::qWaitForWindowExposed(first.get()));
        // The quit is posted to the event loop that exec starts below.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        // Should the quit be refused, this ends the loop with another code.
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
        // 0 only if the first-launch sheet accepted the close that the quit brings.
        QCOMPARE(QApplication::exec(), 0);
        // The sheet was closed by the quit, not merely left behind a running loop.
        QVERIFY(!first->isVisible());
    }
};

int main(int argc, char **argv)
{
    // The application object must exist before the test object so the widgets built in each slot
    // have one.
    QApplication app(argc, argv);
    TestConnectorSetupSheet test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ConnectorSetupSheet.moc"
