/*
 * Exercises the settings window's connectors tab against a real view model. It checks what each
 * section shows and what each click writes to the database. A test either opens the tab alone
 * through openTab, which waits for the first detection pass, or builds the settings view and
 * window through makeView and openWindow, where a factory creates the tab. shown() turns a section
 * into the readable list of rows and texts that the assertions compare. gatedTool,
 * waitUntilStarted and letAnswer hold back one fake tool's reply, so a test can look at the tab
 * mid-detection.
 */
#include "app/SettingsNotifier.h"
#include "app/UpdateManager.h"
#include "ui/ConnectorSetupFixture.h"
#include "ui/common/LinkButton.h"
#include "ui/common/ToggleSwitch.h"
#include "ui/common/ToneLabel.h"
#include "ui/connectors/APIWizardView.h"
#include "ui/connectors/ConnectorRowCard.h"
#include "ui/connectors/ConnectorStatusArea.h"
#include "ui/connectors/SavedAPIConnectorRow.h"
#include "ui/settings/ConnectorSettingsTab.h"
#include "ui/settings/SettingsSection.h"
#include "ui/settings/SettingsView.h"
#include "ui/shell/SettingsWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

using VM = ConnectorSetupViewModel;
using Status = VM::DetectionStatus;
using Mode = ConnectorSetupSheet::InitialMode;

namespace {

// Builds a CLI row that is already found, with an optional version and the enable state its switch
// should show; enabled defaults to on.
VM::ConnectorRow found(const QString &id, std::optional<QString> version = std::nullopt, bool enabled = true)
{
    return setupRow(id, Status::found(ConnectorSetupFixture::cliConnector(id, std::move(version))),
        VM::ConnectorRowKind::cli(), enabled);
}

} // namespace

// The settings window's connectors tab over a real connector set-up view model: fake tools on a
// private search path, local servers on injected ports, credential files in the temporary
// agents home, a real database file; hosted in the settings view (and window) as the
// application builds it.
class TestConnectorSettingsTab : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and released in cleanup, so each test gets its own database, tool folder
    // and ports.
    std::unique_ptr<ConnectorSetupFixture> m_fx;
    std::unique_ptr<SettingsNotifier> m_notifier;
    std::unique_ptr<UpdateManager> m_updates;

    // The connectors tab is supplied as a factory that captures a copy of the fixture services, so
    // the view can create the tab when it needs one. System languages are pinned to a single
    // Japanese locale, matching the Japanese texts the tests compare.
    SettingsView *makeView(QWidget *parent = nullptr)
    {
        SettingsView::Dependencies dependencies;
        dependencies.settings = &m_fx->db().settings();
        dependencies.notifier = m_notifier.get();
        dependencies.analytics = m_fx->analytics.get();
        dependencies.updates = m_updates.get();
        dependencies.systemLanguages = [] { return QStringList {QStringLiteral("ja-JP")}; };
        dependencies.quit = [] {};
        dependencies.connectorsTab = [services = m_fx->services()](QWidget *tabParent) {
            return new ConnectorSettingsTab(services, tabParent);
        };
        return new SettingsView(std::move(dependencies), parent);
    }

    // The settings window, shown on the connectors tab; deleted when closed.
    QPointer<SettingsWindow> openWindow()
    {
        SettingsView *view = makeView();
        // The tab is made current before the window is created and shown, so the first show lands
        // on the connectors tab, and its first showing starts detection.
        view->tabs()->setCurrentIndex(SettingsView::Connectors);
        QPointer<SettingsWindow> window = new SettingsWindow(view);
        window->show();
        // A window that is not exposed only logs a warning; the test goes on and fails on a
        // concrete check instead.
        if (!QTest::qWaitForWindowExposed(window))
            qWarning("the settings window was not exposed");
        return window;
    }

    static ConnectorSettingsTab *tabOf(QWidget *window)
    {
        // Returns the first ConnectorSettingsTab among the window's descendants, or null when
        // there is none.
        return window->findChild<ConnectorSettingsTab *>();
    }

    // A tab on its own, shown, with its first detection over.
    std::unique_ptr<ConnectorSettingsTab> openTab()
    {
        // The tab is owned by the test with no parent and is shown at once, so its first detection
        // pass starts here.
        auto tab = std::make_unique<ConnectorSettingsTab>(m_fx->services());
        tab->resize(620, 640);
        tab->show();
        waitForDetection(*tab);
        return tab;
    }

    static void waitForDetection(ConnectorSettingsTab &tab)
    {
        // Requires both that a first pass has been recorded and that no pass is running, so the
        // rows no longer change when the caller reads them. The 15-second limit leaves room for
        // real tool processes and local server requests.
        QTRY_VERIFY_WITH_TIMEOUT(tab.hasDetected() && !tab.viewModel().isDetecting(), 15000);
    }

    // What a section shows, row by row, as a person reads it.
    static QStringList shown(ConnectorSettingsTab &tab, SettingsSection *section)
    {
        QStringList out;
        // A section hidden within the tab shows nothing. isVisibleTo measures against the tab, so
        // the answer does not depend on the top-level window being on screen.
        if (!section->isVisibleTo(&tab))
            return out;
        for (QWidget *widget : section->rows()) {
            if (!widget->isVisibleTo(&tab))
                continue;
            if (auto *card = qobject_cast<ConnectorRowCard *>(widget))
                out.append(QStringLiteral("row ") + card->rowId());
            else if (auto *api = qobject_cast<SavedAPIConnectorRow *>(widget))
                out.append(QStringLiteral("api ") + api->connector().command);
            else if (widget == tab.noCLIText() || widget == tab.noAPIText())
                out.append(static_cast<QLabel *>(widget)->text());
            else if (widget->isAncestorOf(tab.addAPIButton()))
                out.append(tab.addAPIButton()->text());
            else if (widget->isAncestorOf(tab.redetectButton()))
                out.append(tab.redetectButton()->text());
            else if (widget == tab.detectingIndicator())
                out.append(QStringLiteral("検出中..."));
        }
        return out;
    }

    // A tool that waits, once started, until the test lets it answer (at most ten seconds).
    QString gatedTool(const QString &name, const QString &version)
    {
        // When run, the script creates NAME.started in the tools folder, then polls for NAME.go
        // every 0.05 s up to 200 times, about ten seconds. It prints the version either way, so a
        // test that never calls letAnswer still finishes.
        const QString folder = m_fx->tools.path();
        m_fx->writeTool(name,
            QStringLiteral("touch '%1/%2.started'\n"
                           "for i in $(seq 200); do [ -e '%1/%2.go' ] && break; sleep 0.05; done\n"
                           "echo %3")
                .arg(folder, name, version)
                .toUtf8());
        // The returned path is the prefix of the marker files that waitUntilStarted and letAnswer
        // use.
        return folder + QLatin1Char('/') + name;
    }
    void waitUntilStarted(const QString &tool)
    {
        // Proves the detection pass has reached the gated tool, so the tab is known to be
        // mid-detection.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(tool + ".started"), 10000);
    }
    void letAnswer(const QString &tool)
    {
        QFile go(tool + ".go");
        // Opening for writing creates the empty marker the script polls for; QFile closes it when
        // it goes out of scope.
        QVERIFY(go.open(QIODevice::WriteOnly));
    }

private Q_SLOTS:
    void init()
    {
        m_fx = std::make_unique<ConnectorSetupFixture>();
        m_notifier = std::make_unique<SettingsNotifier>();
        m_updates = std::make_unique<UpdateManager>();
    }
    void cleanup()
    {
        // Released in the reverse order of creation, with the fixture last.
        m_updates.reset();
        m_notifier.reset();
        m_fx.reset();
    }

    // A real detection, seen while it runs and after: rows as they settle, no empty texts while
    // detecting, the indicator in place of "再検出"; afterwards a local server stored by
    // detection is listed once, as its row.
    void sectionsDuringAndAfterDetection()
    {
        // The gated tool holds the pass open and the second tool answers at once. The local server
        // reports three models, and the second server's port is closed.
        const QString claude = gatedTool(QStringLiteral("claude"), QStringLiteral("2.1.3"));
        m_fx->writeTool(QStringLiteral("gemini"), "echo 0.9.0");
        FakeHttpServer ollama;
        QVERIFY(ollama.listen());
        ollama.setDefaultReply(FakeHttpReply::json(200, R"({"data":[{"id":"a"},{"id":"b"},{"id":"c"}]})"));
        m_fx->localServers = CLIDetector::localServers(ollama.port(), ConnectorSetupFixture::closedPort());
        // Stored before the tab opens, yet listed only once the pass is over.
        m_fx->db().connectors().upsert(ConnectorSetupFixture::apiConnector(
            QStringLiteral("my-server"), APIConnectorType::openaiCompatible));

        ConnectorSettingsTab tab(m_fx->services());
        tab.resize(620, 640);
        // No detection has run before the first show.
        QVERIFY(!tab.hasDetected());
        tab.show();
        waitUntilStarted(claude);
        QVERIFY(tab.viewModel().isDetecting());
        QCOMPARE(shown(tab, tab.cliSection()), (QStringList {"row claude", "row gemini", "row codex"}));
        QCOMPARE(
            shown(tab, tab.apiSection()), (QStringList {"row ollama", "row lmstudio", "APIコネクタを追加"}));
        // While detecting, the detection section holds only the indicator, in place of the
        // redetect button.
        QCOMPARE(shown(tab, tab.detectionSection()), QStringList {"検出中..."});
        ConnectorStatusArea *detecting = tab.connectorRow(QStringLiteral("claude"))->statusArea();
        QVERIFY(detecting->isBusy());
        QCOMPARE(detecting->text(), QStringLiteral("検出中..."));
        // A row still being detected shows the busy status and has no enable switch.
        QVERIFY(!tab.connectorRow(QStringLiteral("claude"))->enableSwitch()->isVisibleTo(&tab));

        letAnswer(claude);
        waitForDetection(tab);
        QCOMPARE(shown(tab, tab.cliSection()), (QStringList {"row claude", "row gemini", "row codex"}));
        QCOMPARE(shown(tab, tab.apiSection()),
            (QStringList {"row ollama", "row lmstudio", "api my-server", "APIコネクタを追加"}));
        QCOMPARE(shown(tab, tab.detectionSection()), QStringList {"再検出"});
        QVERIFY(!tab.onDeviceSection()->isVisibleTo(&tab));
        // Once settled, a found tool's status is its version, and the server's status is its model
        // count: three, from the three ids in the reply.
        QCOMPARE(tab.connectorRow(QStringLiteral("claude"))->statusArea()->text(), QStringLiteral("2.1.3"));
        QCOMPARE(tab.connectorRow(QStringLiteral("ollama"))->statusArea()->text(), QStringLiteral("3モデル"));
        // Detection stored the local server, yet it appears only as its detection row and not
        // again as a saved API row.
        QVERIFY(m_fx->db().connectors().fetch(QStringLiteral("ollama"))); // stored, yet listed once
    }

    // The empty texts and the on-device section, for the lists a detection can leave.
    void sectionsForEachList_data()
    {
        QTest::addColumn<QList<VM::ConnectorRow>>("rows");
        QTest::addColumn<bool>("detecting");
        QTest::addColumn<QStringList>("cli");
        QTest::addColumn<QStringList>("api");
        QTest::addColumn<QStringList>("onDevice");

        const QString add = QStringLiteral("APIコネクタを追加");
        // A local server that was not found still has a row in the API section.
        const auto server
            = setupRow(QStringLiteral("ollama"), Status::notFound(), VM::ConnectorRowKind::localAPI(0));
        const auto builtin = setupRow(QStringLiteral("apple-intelligence"),
            Status::found(ConnectorSetupFixture::cliConnector(QStringLiteral("apple-intelligence"))),
            VM::ConnectorRowKind::builtin(), true);
        // Settled with no rows, each list shows its empty text. While detecting, the empty texts
        // are hidden and only the add button remains. The on-device section appears only when
        // there is an on-device row.
        QTest::newRow("nothing, settled")
            << QList<VM::ConnectorRow>() << false << QStringList {"CLI コネクタなし"}
            << QStringList {"API コネクタなし", add} << QStringList();
        QTest::newRow("nothing, detecting")
            << QList<VM::ConnectorRow>() << true << QStringList() << QStringList {add} << QStringList();
        QTest::newRow("a server only")
            << QList<VM::ConnectorRow> {server} << false << QStringList {"CLI コネクタなし"}
            << QStringList {"row ollama", add} << QStringList();
        QTest::newRow("an on-device row")
            << QList<VM::ConnectorRow> {found(QStringLiteral("claude")), builtin} << false
            << QStringList {"row claude"} << QStringList {"API コネクタなし", add}
            << QStringList {"row apple-intelligence"};
    }
    void sectionsForEachList()
    {
        QFETCH(QList<VM::ConnectorRow>, rows);
        QFETCH(bool, detecting);
        auto tab = openTab();
        // Rows and the detecting flag are set directly on the view model after the first pass, so
        // the tab redraws from them without running detection.
        tab->viewModel().setRows(rows);
        tab->viewModel().setIsDetecting(detecting);
        QTEST(shown(*tab, tab->cliSection()), "cli");
        QTEST(shown(*tab, tab->apiSection()), "api");
        QTEST(shown(*tab, tab->onDeviceSection()), "onDevice");
        // The section's header must be shown or hidden together with the section itself.
        QCOMPARE(tab->header(tab->onDeviceSection())->isVisibleTo(tab.get()),
            tab->onDeviceSection()->isVisibleTo(tab.get()));
        tab->viewModel().setIsDetecting(false);
    }

    // Each row's state as the tab words it: the detection result, or for gemini and codex the
    // sign-in badge with its button; half opacity and no switch for a row not usable.
    void badgesAndStatusPerState_data()
    {
        QTest::addColumn<VM::ConnectorRow>("shownRow");
        QTest::addColumn<std::optional<ConnectorAuthStatus>>("auth");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("signIn");
        QTest::addColumn<bool>("switchShown");
        QTest::addColumn<bool>("dimmed");

        const auto none = std::optional<ConnectorAuthStatus>();
        // The sign-in cases use a found tool whose switch is off, so a shown switch must also be
        // unchecked.
        const auto gemini = found(QStringLiteral("gemini"), QStringLiteral("0.9.0"), false);
        // With no status reported yet, the row reads the same as not signed in.
        QTest::newRow("gemini, no status yet") << gemini << none << "lock.fill"
                                               << "未認証"
                                               << "" << true << true << false;
        QTest::newRow("gemini, not signed in")
            << gemini << std::optional(ConnectorAuthStatus::notAuthenticated()) << "lock.fill"
            << "未認証"
            << "" << true << true << false;
        QTest::newRow("codex, signing in") << found(QStringLiteral("codex"), QStringLiteral("0.46.0"), false)
                                           << std::optional(ConnectorAuthStatus::inProgress()) << "terminal"
                                           << "認証中..."
                                           << "" << true << true << false;
        // Once signed in, the status shows the badge instead of the version, and the sign-in
        // button goes away.
        QTest::newRow("gemini, signed in: the badge, not the version")
            << gemini << std::optional(ConnectorAuthStatus::authenticated()) << "checkmark.circle.fill"
            << "認証済み"
            << "" << false << true << false;
        // A failed sign-in shows the error message itself as the status text and keeps the button.
        QTest::newRow("codex, sign-in failed")
            << found(QStringLiteral("codex"))
            << std::optional(ConnectorAuthStatus::error(QStringLiteral("書き込めません")))
            << "exclamationmark.triangle"
            << "書き込めません"
            << "" << true << true << false;
        QTest::newRow("claude with a version")
            << found(QStringLiteral("claude"), QStringLiteral("2.1.3")) << none << "checkmark.circle.fill"
            << "2.1.3"
            << "" << false << true << false;
        QTest::newRow("claude without a version")
            << found(QStringLiteral("claude")) << none << "checkmark.circle.fill"
            << ""
            << "" << false << true << false;
        QTest::newRow("a server without models") << setupRow(QStringLiteral("ollama"),
            Status::found(ConnectorSetupFixture::cliConnector("ollama")), VM::ConnectorRowKind::localAPI(0),
            true) << none << "checkmark.circle.fill"
                                                 << "0モデル"
                                                 << "" << false << true << false;
        // An outdated tool shows its current version, or 不明 when it reported none, with the
        // minimum version as detail. Like a tool that was not found, it is dimmed and has no
        // switch.
        QTest::newRow("outdated") << setupRow(QStringLiteral("codex"),
            Status::outdated(ConnectorSetupFixture::cliConnector("codex", "0.1.0"), "0.46.0"))
                                  << none << "exclamationmark.triangle.fill"
                                  << "0.1.0"
                                  << "v0.46.0以上" << false << false << true;
        QTest::newRow("outdated without a version") << setupRow(QStringLiteral("claude"),
            Status::outdated(ConnectorSetupFixture::cliConnector("claude"), "2.0.0"))
                                                    << none << "exclamationmark.triangle.fill"
                                                    << "不明"
                                                    << "v2.0.0以上" << false << false << true;
        QTest::newRow("not found") << setupRow(QStringLiteral("gemini"), Status::notFound()) << none
                                   << "xmark.circle"
                                   << "未検出"
                                   << "" << false << false << true;
        // A pending row has no symbol and no switch, but it is not dimmed.
        QTest::newRow("pending") << setupRow(QStringLiteral("claude"), Status::pending()) << none << ""
                                 << "待機中"
                                 << "" << false << false << false;
    }
    void badgesAndStatusPerState()
    {
        QFETCH(VM::ConnectorRow, shownRow);
        QFETCH(std::optional<ConnectorAuthStatus>, auth);
        auto tab = openTab();
        VM &vm = tab->viewModel();
        vm.setRows({shownRow});
        ConnectorAuthStatuses statuses;
        // Without a status the map stays empty, so the row has no entry at all.
        if (auth)
            statuses.insert(shownRow.id, *auth);
        vm.setConnectorAuthStatuses(statuses);
        ConnectorRowCard *card = tab->connectorRow(shownRow.id);
        QVERIFY(card);
        QTEST(card->statusArea()->symbolName(), "symbol");
        QTEST(card->statusArea()->text(), "text");
        QTEST(card->statusArea()->detail(), "detail");
        QTEST(card->signInButton()->isVisibleTo(tab.get()), "signIn");
        QTEST(card->enableSwitch()->isVisibleTo(tab.get()), "switchShown");
        QTEST(card->isDimmed(), "dimmed");
        // The switch state is compared only when the switch is shown, and then it must follow the
        // row's enabled flag.
        if (card->enableSwitch()->isVisibleTo(tab.get()))
            QCOMPARE(card->enableSwitch()->isChecked(), shownRow.isEnabled);
    }

    // After detection every found switch shows whether the table holds the tool, whatever its
    // sign-in; a flip stores or removes that one row and leaves every other record as it was.
    void aFlipChangesOnlyItsRow()
    {
        m_fx->writeTool(QStringLiteral("claude"), "echo 2.1.3");
        m_fx->writeTool(QStringLiteral("gemini"), "echo 0.9.0");
        m_fx->writeTool(QStringLiteral("codex"), "echo 0.46.0");
        m_fx->setSignedIn(QStringLiteral("gemini"), true);
        m_fx->setSignedIn(QStringLiteral("codex"), false);
        // Stored earlier, with records that differ from what detection finds now.
        m_fx->db().connectors().upsert(
            ConnectorSetupFixture::cliConnector(QStringLiteral("claude"), "1.0.0"));
        m_fx->db().connectors().upsert(
            ConnectorSetupFixture::cliConnector(QStringLiteral("codex"), "0.40.0"));
        const Connector claudeBefore = *m_fx->db().connectors().fetch(QStringLiteral("claude"));
        const Connector codexBefore = *m_fx->db().connectors().fetch(QStringLiteral("codex"));

        auto tab = openTab();
        auto switchOf
            = [&](const char *id) { return tab->connectorRow(QString::fromLatin1(id))->enableSwitch(); };
        QVERIFY(switchOf("claude")->isChecked());
        QVERIFY(!switchOf("gemini")->isChecked()); // signed in, but not stored
        QVERIFY(switchOf("codex")->isChecked()); // stored, though not signed in

        QTest::mouseClick(switchOf("gemini"), Qt::LeftButton);
        QVERIFY(switchOf("gemini")->isChecked());
        // Turning the switch on stores that one row with its detected version, and the earlier
        // records stay exactly as fetched.
        QCOMPARE(m_fx->storedCommands(), (QStringList {"claude", "codex", "gemini"}));
        QCOMPARE(*m_fx->db().connectors().fetch(QStringLiteral("claude")), claudeBefore);
        QCOMPARE(*m_fx->db().connectors().fetch(QStringLiteral("codex")), codexBefore);
        QCOMPARE(m_fx->db().connectors().fetch(QStringLiteral("gemini"))->version,
            std::optional(QStringLiteral("0.9.0")));

        QTest::mouseClick(switchOf("claude"), Qt::LeftButton);
        QVERIFY(!switchOf("claude")->isChecked());
        // Turning a switch off removes only that row.
        QCOMPARE(m_fx->storedCommands(), (QStringList {"codex", "gemini"}));
        QCOMPARE(*m_fx->db().connectors().fetch(QStringLiteral("codex")), codexBefore);
    }

    // "削除" on a connector that agents use: the alert names them, "OK" closes it, the
    // connector stays; an unused one goes at once.
    void deleteRefusedWhileAgentsUseTheConnector()
    {
        m_fx->db().connectors().upsert(
            ConnectorSetupFixture::apiConnector(QStringLiteral("team-server"), APIConnectorType::openai));
        m_fx->db().connectors().upsert(
            ConnectorSetupFixture::apiConnector(QStringLiteral("spare"), std::nullopt));
        // Each agent is added and then updated to point at the shared server.
        for (const auto &[id, name] : {std::pair {"A1", "アリス"}, std::pair {"A2", "Bob"}}) {
            Agent agent = m_fx->storage.addAgent(QString::fromLatin1(id), QString::fromUtf8(name),
                QStringLiteral("2026-01-0") + QLatin1Char(id[1]));
            agent.connector = QStringLiteral("team-server");
            m_fx->db().agents().update(agent);
        }
        auto tab = openTab();
        tab->apiRow(QStringLiteral("team-server"))->deleteButton()->click();
        QTRY_VERIFY(tab->deleteBlockedBox() && tab->deleteBlockedBox()->isVisible());
        QMessageBox *box = tab->deleteBlockedBox();
        QCOMPARE(box->windowTitle(), QStringLiteral("削除できません"));
        // The alert lists the agents' names in order, joined by commas, between a fixed heading
        // and a closing instruction.
        QCOMPARE(box->informativeText(),
            QStringLiteral("以下のエージェントがこのコネクタを使用中です:\nアリス, Bob\n\n"
                           "先にエージェントのコネクタを変更してください"));
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        box->button(QMessageBox::Ok)->click();
        // OK clears the view model's alert at once, but the box itself goes away on a later event,
        // hence the QTRY.
        QVERIFY(!tab->viewModel().deleteBlockedAlert());
        QTRY_VERIFY(!tab->deleteBlockedBox());
        QVERIFY(m_fx->db().connectors().fetch(QStringLiteral("team-server")));

        // A connector that no agent uses is deleted straight away, from both the list and the
        // database, with no alert.
        tab->apiRow(QStringLiteral("spare"))->deleteButton()->click();
        QTRY_VERIFY(!tab->apiRow(QStringLiteral("spare")));
        QVERIFY(!m_fx->db().connectors().fetch(QStringLiteral("spare")));
        QVERIFY(!tab->deleteBlockedBox());
    }

    // The sheet is window-modal on the settings window with a view model of its own. Saved: the
    // API list is read again, without a detection; cancelled: nothing is read.
    void sheetCompletion()
    {
        m_fx->db().connectors().upsert(ConnectorSetupFixture::apiConnector(
            QStringLiteral("my-server"), APIConnectorType::openaiCompatible));
        QPointer<SettingsWindow> window = openWindow();
        ConnectorSettingsTab *tab = tabOf(window);
        waitForDetection(*tab);
        QSignalSpy detections(&tab->viewModel(), &VM::isDetectingChanged);

        tab->addAPIButton()->click();
        // The sheet is parented to the settings window rather than the tab, and it is window-modal
        // on that window.
        QPointer<ConnectorSetupSheet> add = tab->sheet();
        QVERIFY(add && add->isVisible());
        QCOMPARE(add->parentWidget(), window.data());
        QCOMPARE(add->windowModality(), Qt::WindowModal);
        QCOMPARE(add->initialMode().kind, Mode::Kind::addAPI);
        // The sheet's view model is separate, so nothing done in the sheet reaches the tab's rows
        // until the tab reads the list again.
        QVERIFY(&add->viewModel() != &tab->viewModel());
        // Written meanwhile by someone else: shows only when the tab reads the list again.
        m_fx->db().connectors().upsert(
            ConnectorSetupFixture::apiConnector(QStringLiteral("other"), APIConnectorType::anthropic));
        // Escape cancels the sheet. The tab does not re-read, so the connector written meanwhile
        // stays hidden.
        QTest::keyClick(add, Qt::Key_Escape);
        QTRY_VERIFY(!add);
        QVERIFY(!tab->apiRow(QStringLiteral("other")));

        tab->apiRow(QStringLiteral("my-server"))->editButton()->click();
        QPointer<ConnectorSetupSheet> edit = tab->sheet();
        QVERIFY(edit);
        QCOMPARE(edit->initialMode().kind, Mode::Kind::editAPI);
        QCOMPARE(edit->initialMode().connector->command, QStringLiteral("my-server"));
        // Saving the edit makes the tab re-read the API list, which now includes the connector
        // written earlier; the empty spy shows no detection pass ran.
        edit->apiWizard()->saveButton()->click();
        QTRY_VERIFY(!edit);
        QTRY_VERIFY(tab->apiRow(QStringLiteral("other")));
        QVERIFY(detections.isEmpty());
        window->close();
    }

    // Coming back to the application re-reads the sign-in: a tool signed in meanwhile shows
    // "認証済み" and loses its button; its switch still shows the table (off: not stored) until
    // it is flipped on, which stores it.
    void activationRefreshesTheSignIn()
    {
        m_fx->writeTool(QStringLiteral("gemini"), "echo 0.9.0");
        auto tab = openTab();
        ConnectorRowCard *gemini = tab->connectorRow(QStringLiteral("gemini"));
        QCOMPARE(gemini->statusArea()->text(), QStringLiteral("未認証"));

        // The click opens one terminal and moves the status to in progress. The button stays, so
        // sign-in can be tried again.
        gemini->signInButton()->click();
        QCOMPARE(m_fx->terminal->opened.size(), 1);
        QCOMPARE(gemini->statusArea()->text(), QStringLiteral("認証中..."));
        QVERIFY(gemini->signInButton()->isVisibleTo(tab.get()));

        m_fx->setSignedIn(QStringLiteral("gemini"), true);
        // Becoming inactive does not re-read the sign-in; only becoming active again does.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(gemini->statusArea()->text(), QStringLiteral("認証中..."));
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(gemini->statusArea()->text(), QStringLiteral("認証済み"));
        QVERIFY(!gemini->signInButton()->isVisibleTo(tab.get()));
        // Signing in does not store the tool: the switch stays off and the table empty until the
        // switch is flipped.
        QVERIFY(!gemini->enableSwitch()->isChecked());
        QCOMPARE(m_fx->storedCommands(), QStringList());
        QTest::mouseClick(gemini->enableSwitch(), Qt::LeftButton);
        QVERIFY(gemini->enableSwitch()->isChecked());
        QCOMPARE(m_fx->storedCommands(), QStringList {QStringLiteral("gemini")});
    }

    // A local server that three agents use is not removed by its switch: the alert names them,
    // the stored row stays and the switch shows it on. Whenever the tab is shown again its
    // switches show the table as it is then.
    void aSwitchNeverRemovesAConnectorInUse()
    {
        FakeHttpServer ollama;
        QVERIFY(ollama.listen());
        ollama.setDefaultReply(FakeHttpReply::json(200, R"({"data":[{"id":"llama3"}]})"));
        m_fx->localServers = CLIDetector::localServers(ollama.port(), ConnectorSetupFixture::closedPort());
        m_fx->writeTool(QStringLiteral("claude"), "echo 2.1.3");
        m_fx->db().connectors().upsert(ConnectorSetupFixture::cliConnector(QStringLiteral("claude")));
        // Three agents point at the local server id before detection runs.
        for (const auto &[id, name] :
            {std::pair {"A1", "アリス"}, std::pair {"A2", "Bob"}, std::pair {"A3", "Carol"}}) {
            Agent agent = m_fx->storage.addAgent(QString::fromLatin1(id), QString::fromUtf8(name),
                QStringLiteral("2026-01-0") + QLatin1Char(id[1]));
            agent.connector = QStringLiteral("ollama");
            m_fx->db().agents().update(agent);
        }
        auto tab = openTab();
        ToggleSwitch *server = tab->connectorRow(QStringLiteral("ollama"))->enableSwitch();
        QVERIFY(server->isChecked());
        // Detection has stored the local server, so its switch starts on.
        QVERIFY(m_fx->db().connectors().fetch(QStringLiteral("ollama")));

        // Turning the switch off is refused. The alert names all three agents, the row stays
        // stored and the switch stays on.
        QTest::mouseClick(server, Qt::LeftButton);
        QTRY_VERIFY(tab->deleteBlockedBox() && tab->deleteBlockedBox()->isVisible());
        QCOMPARE(tab->deleteBlockedBox()->informativeText(),
            QStringLiteral("以下のエージェントがこのコネクタを使用中です:\nアリス, Bob, Carol\n\n"
                           "先にエージェントのコネクタを変更してください"));
        QVERIFY(server->isChecked());
        QVERIFY(m_fx->db().connectors().fetch(QStringLiteral("ollama")));
        tab->deleteBlockedBox()->button(QMessageBox::Ok)->click();

        // Changed elsewhere while the tab was away: shown as it is when the tab comes back.
        tab->hide();
        m_fx->db().connectors().remove(QStringLiteral("claude"));
        // Showing the tab again reads the table as it is now: the removed tool shows off, and the
        // server is still on.
        tab->show();
        QVERIFY(!tab->connectorRow(QStringLiteral("claude"))->enableSwitch()->isChecked());
        QVERIFY(server->isChecked());
    }

    // No terminal could start: the badge says so in red, the button stays, and the command to
    // run by hand is offered.
    void signInWithoutATerminal()
    {
        m_fx->writeTool(QStringLiteral("codex"), "echo 0.46.0");
        // Makes the fake terminal fail to open.
        m_fx->terminal->answer = false;
        auto tab = openTab();
        ConnectorRowCard *codex = tab->connectorRow(QStringLiteral("codex"));
        codex->signInButton()->click();
        QCOMPARE(codex->statusArea()->text(), QStringLiteral("ターミナルを開けませんでした"));
        QCOMPARE(codex->statusArea()->symbolName(), QStringLiteral("exclamationmark.triangle"));
        QVERIFY(codex->signInButton()->isVisibleTo(tab.get()));
        // The box offers the script to run by hand, named after the tool.
        QMessageBox *box = tab->terminalBox();
        QVERIFY(box && box->isVisible());
        QVERIFY(box->informativeText().contains(QStringLiteral("colloquin-auth-codex.command")));
        box->button(QMessageBox::Ok)->click();
    }

    // A theme switch while the tab stands (the window is non-modal; the theme is picked in its
    // first tab) recolours its texts, links and the delete button at once.
    void followsAThemeSwitch()
    {
        m_fx->writeTool(QStringLiteral("claude"), "echo 2.1.3");
        m_fx->db().connectors().upsert(
            ConnectorSetupFixture::apiConnector(QStringLiteral("spare"), APIConnectorType::openai));
        // The dark palette is set before the tab is built, so the first check reads dark colours.
        QApplication::setPalette(ThemeColors::palette(ThemeScheme::Dark));
        auto tab = openTab();
        auto *name = tab->connectorRow(QStringLiteral("claude"))->findChild<ToneLabel *>();
        QPushButton *remove = tab->apiRow(QStringLiteral("spare"))->deleteButton();
        // Reads three colours: a row's name text, the add button's link colour and the delete
        // button's text.
        const auto colours = [&] {
            return QList<QColor> {name->palette().color(QPalette::WindowText),
                tab->addAPIButton()->palette().color(QPalette::ButtonText),
                remove->palette().color(QPalette::ButtonText)};
        };
        const auto expected = [](ThemeScheme scheme) {
            return QList<QColor> {ThemeColors::color(ColorToken::Text, scheme),
                ThemeColors::color(ColorToken::Accent, scheme), ThemeColors::color(ColorToken::Red, scheme)};
        };
        QCOMPARE(colours(), expected(ThemeScheme::Dark));
        QApplication::setPalette(ThemeColors::palette(ThemeScheme::Light));
        // QTRY gives the palette change time to reach the tab's widgets through the event loop
        // before comparing.
        QTRY_COMPARE(colours(), expected(ThemeScheme::Light));
        // Switching back shows that the colours follow every change, not just the first.
        QApplication::setPalette(ThemeColors::palette(ThemeScheme::Dark));
        QTRY_COMPARE(colours(), expected(ThemeScheme::Dark));
    }

    // Detection starts when the tab first shows, not when the window opens on another tab, and
    // never again on switching back; "再検出" runs it again.
    void detectsOnceUntilAskedAgain()
    {
        std::unique_ptr<SettingsView> view(makeView());
        view->resize(640, 560);
        // The view opens on another tab, so the connectors tab exists but has not been shown, and
        // no pass starts.
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        auto *tab = qobject_cast<ConnectorSettingsTab *>(view->tab(SettingsView::Connectors));
        QVERIFY(tab);
        QSignalSpy detecting(&tab->viewModel(), &VM::isDetectingChanged);
        QVERIFY(!tab->hasDetected());

        view->tabs()->setCurrentIndex(SettingsView::Connectors);
        waitForDetection(*tab);
        QCOMPARE(detecting.size(), 2); // on, then off
        view->tabs()->setCurrentIndex(SettingsView::Chat);
        view->tabs()->setCurrentIndex(SettingsView::Connectors);
        view->hide();
        view->show();
        // Leaving and returning to the tab, and hiding and showing the whole view, start no new
        // pass.
        QCOMPARE(detecting.size(), 2);

        tab->redetectButton()->click();
        // The redetect click starts a pass at once, so the indicator replaces the button before
        // any wait.
        QVERIFY(tab->viewModel().isDetecting());
        QCOMPARE(shown(*tab, tab->detectionSection()), QStringList {"検出中..."});
        waitForDetection(*tab);
        // Each pass toggles the detecting flag twice, giving four changes after two passes.
        QCOMPARE(detecting.size(), 4);
    }

    // Closing the settings window at any moment: detection still running, the sheet open, an
    // alert open. Nothing crashes (ASan watches) and nothing is written afterwards.
    void closingTheWindow_data()
    {
        QTest::addColumn<QString>("moment");
        for (const char *moment :
            {"mid-detection", "sheet open", "refusal alert open", "terminal command open"})
            QTest::newRow(moment) << QString::fromLatin1(moment);
    }
    void closingTheWindow()
    {
        QFETCH(QString, moment);
        const QString claude = gatedTool(QStringLiteral("claude"), QStringLiteral("2.1.3"));
        m_fx->writeTool(QStringLiteral("codex"), "echo 0.46.0");
        // The failing terminal makes the sign-in click open the command box that the last moment
        // needs.
        m_fx->terminal->answer = false;
        FakeHttpServer ollama; // answers "not found": nothing to store
        QVERIFY(ollama.listen());
        m_fx->localServers = CLIDetector::localServers(ollama.port(), ConnectorSetupFixture::closedPort());
        // An agent on this connector makes its delete button open the refusal alert.
        m_fx->db().connectors().upsert(
            ConnectorSetupFixture::apiConnector(QStringLiteral("team-server"), APIConnectorType::openai));
        Agent agent = m_fx->storage.addAgent(
            QStringLiteral("A1"), QStringLiteral("アリス"), QStringLiteral("2026-01-01"));
        agent.connector = QStringLiteral("team-server");
        m_fx->db().agents().update(agent);
        // Counts finished network requests, which are the local server probes.
        QSignalSpy probes(&m_fx->network, &QNetworkAccessManager::finished);

        QPointer<SettingsWindow> window = openWindow();
        QPointer<ConnectorSettingsTab> tab = tabOf(window);
        waitUntilStarted(claude);
        QPointer<QWidget> opened;
        // Mid-detection closes while the gated tool still holds the pass open. The other moments
        // first let the pass finish, then open the sheet, the alert or the box.
        if (moment != QLatin1String("mid-detection")) {
            letAnswer(claude);
            waitForDetection(*tab);
            if (moment == QLatin1String("sheet open")) {
                tab->addAPIButton()->click();
                opened = tab->sheet();
            } else if (moment == QLatin1String("refusal alert open")) {
                tab->apiRow(QStringLiteral("team-server"))->deleteButton()->click();
                QTRY_VERIFY(tab->deleteBlockedBox());
                opened = tab->deleteBlockedBox();
            } else {
                tab->connectorRow(QStringLiteral("codex"))->signInButton()->click();
                opened = tab->terminalBox();
            }
            QVERIFY(opened && opened->isVisible());
        }
        // A snapshot of the stored connectors just before closing, compared again after the pass
        // has run out.
        const QList<Connector> before = m_fx->db().connectors().fetchAll();

        window->close();
        QTRY_VERIFY(!window);
        // The tab and any sheet or alert it opened are destroyed with the window.
        QVERIFY(!tab && !opened);
        // Releases the gated tool, so a pass still running can finish after the window is gone.
        letAnswer(claude);
        // Both probes end after the tools: the pass has run to its end without its view model.
        QTRY_COMPARE_WITH_TIMEOUT(probes.size(), 2, 15000);
        // Flushes any work the pass queued before the database is compared.
        QCoreApplication::processEvents();
        QCOMPARE(m_fx->db().connectors().fetchAll(), before);
    }
};

// Creates a QApplication for the widget tests, then runs every test slot through qExec.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestConnectorSettingsTab test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ConnectorSettingsTab.moc"
