/*
 * Widget tests for the API connector setup wizard. Each test opens a sheet through a fresh
 * fixture, drives it through its view model or by clicking and typing, and then checks which
 * widgets are visible, enabled or showing text. The fixture's fake HTTP service, secret store,
 * keychain and database provide the replies, failures and saved connectors. A single shown window
 * parents every sheet, so a visibility check means the part would really be on screen.
 */
#include "ui/ConnectorSetupFixture.h"
#include "ui/common/RoundedPanel.h"
#include "ui/common/SegmentedPicker.h"
#include "ui/common/ToneLabel.h"
#include "ui/connectors/APICredentialsForm.h"
#include "ui/connectors/APIWizardView.h"
#include "ui/connectors/ConnectorSetupSheet.h"
#include "ui/connectors/ConnectorWizardHeader.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using VM = ConnectorSetupViewModel;
using Mode = ConnectorSetupSheet::InitialMode;

// The API wizard as a person sees it: the provider page and its presets, which parts of the
// credentials form show for each kind and mode, the footer's buttons, and the in-place lines.
class TestConnectorSetupAPIWizard : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ConnectorSetupFixture> m_fx;
    // Shown once in initTestCase and used as the parent of every sheet. QWidget::isVisible is true
    // only when all ancestors are shown, so without this window every visibility check would fail.
    QWidget m_window;

private Q_SLOTS:
    void initTestCase()
    {
        m_window.resize(800, 700);
        m_window.show();
    }
    // Qt Test calls init before each test function and before each data row, so every case starts
    // from a new fixture with no stored keys, connectors or queued replies.
    void init() { m_fx = std::make_unique<ConnectorSetupFixture>(); }
    // Destroys the fixture after each case, so nothing carries into the next row or test.
    void cleanup() { m_fx.reset(); }

    // Walks from the provider list into the credentials page and back, checking the header text
    // and that the footer buttons stay hidden until a provider is chosen.
    void providerPage()
    {
        auto add = m_fx->openSheet(Mode::addAPI(), &m_window);
        APIWizardView *wizard = add->apiWizard();
        QCOMPARE(wizard->header()->title(), QStringLiteral("API接続を追加"));
        QCOMPARE(wizard->header()->subtitle(), QStringLiteral("接続先のプロバイダーを選択してください"));
        QVERIFY(wizard->header()->backButton()->isVisible());
        QVERIFY(!wizard->testButton()->isVisible() && !wizard->saveButton()->isVisible());

        // A key set before any card is picked must not survive into the credentials page.
        add->viewModel().setAPIKey(QStringLiteral("left over"));
        wizard->providerCard(APIConnectorType::openai)->click();
        QCOMPARE(add->viewModel().apiWizardStep(), VM::APIWizardStep::credentials);
        // Picking the OpenAI card fills the base URL with the view model's OpenAI preset.
        QCOMPARE(add->viewModel().apiBaseURL(), add->viewModel().openAIBaseURL());
        QCOMPARE(wizard->header()->title(), QStringLiteral("ChatGPT APIの設定"));
        QCOMPARE(wizard->header()->subtitle(), QStringLiteral("APIキーを入力して接続を確認します"));

        // Back clears the form; a card starts from the defaults again.
        QTest::keyClicks(wizard->form()->keyField(), QStringLiteral("sk-typed"));
        // Back returns to the provider list and empties the key typed just before. Opening another
        // card then shows an empty key field, not the old text.
        wizard->header()->backButton()->click();
        QCOMPARE(add->viewModel().apiWizardStep(), VM::APIWizardStep::selectProvider);
        QVERIFY(add->viewModel().apiKey().isEmpty());
        wizard->providerCard(APIConnectorType::anthropic)->click();
        QVERIFY(wizard->form()->keyField()->text().isEmpty());
    }

    // Each row's expected string lists the visible parts as letters, in the fixed order of the
    // checks list in formParts. For example, "KUNhn" means the key, URL, name, key hint and name
    // hint parts show and the method group and account block do not.
    void formParts_data()
    {
        QTest::addColumn<APIConnectorType>("type");
        QTest::addColumn<AuthMethod>("method");
        QTest::addColumn<bool>("editing");
        // method group, account block, key, url, name, key hint, name hint
        QTest::addColumn<QString>("shown");

        QTest::newRow("openai, key, adding")
            << APIConnectorType::openai << AuthMethod::apiKey << false << "MK";
        QTest::newRow("openai, account, adding")
            << APIConnectorType::openai << AuthMethod::chatgptOAuth << false << "MA";
        QTest::newRow("openai, key, editing")
            << APIConnectorType::openai << AuthMethod::apiKey << true << "MKh";
        QTest::newRow("compatible, adding")
            << APIConnectorType::openaiCompatible << AuthMethod::apiKey << false << "KUN";
        // An OpenAI-compatible connector has no method group, so setting the account method still
        // leaves the key, URL and name fields ("KUN").
        QTest::newRow("compatible ignores an account method")
            << APIConnectorType::openaiCompatible << AuthMethod::chatgptOAuth << false << "KUN";
        QTest::newRow("compatible, editing")
            << APIConnectorType::openaiCompatible << AuthMethod::apiKey << true << "KUNhn";
        QTest::newRow("anthropic") << APIConnectorType::anthropic << AuthMethod::apiKey << false << "K";
        QTest::newRow("google, editing") << APIConnectorType::googleAI << AuthMethod::apiKey << true << "Kh";
    }

    void formParts()
    {
        QFETCH(APIConnectorType, type);
        QFETCH(AuthMethod, method);
        QFETCH(bool, editing);
        QFETCH(QString, shown);
        // When editing, the connector's own type picks the provider. When adding, the provider
        // must be chosen explicitly, as the next step does.
        auto form = m_fx->openSheet(editing
                ? Mode::editAPI(ConnectorSetupFixture::apiConnector(QStringLiteral("x"), type))
                : Mode::addAPI(),
            &m_window);
        if (!editing)
            form->viewModel().selectProvider(type);
        form->viewModel().setAuthMethod(method);
        APICredentialsForm *credentials = form->apiWizard()->form();
        QString parts;
        const QList<std::pair<QChar, QWidget *>> checks {{'M', credentials->methodGroup()},
            {'A', credentials->accountBlock()}, {'K', credentials->keyGroup()},
            {'U', credentials->urlGroup()}, {'N', credentials->nameGroup()}, {'h', credentials->keyHint()},
            {'n', credentials->nameHint()}};
        // Letters are appended in list order, so the comparison depends on the order of parts and
        // not only on which parts show.
        for (const auto &[letter, part] : checks) {
            if (part->isVisible())
                parts += letter;
        }
        QCOMPARE(parts, shown);
        QVERIFY(!credentials->logoutButton()->isVisible()); // nothing stored: not locked
    }

    // The buttons column encodes the footer. "T" means the test button is shown and enabled, "t"
    // means it is shown but disabled, and "S" means the save button is shown and enabled. An empty
    // string means neither button counts.
    void footer_data()
    {
        QTest::addColumn<APIConnectorType>("type");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<AuthMethod>("method");
        QTest::addColumn<bool>("tested");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("buttons"); // "T"/"t" test shown enabled/disabled, "S" save
        const auto openai = APIConnectorType::openai;
        QTest::newRow("adding, no key") << openai << false << AuthMethod::apiKey << false << false << ""
                                        << "t";
        // A key made only of a space counts as no key, so the test stays disabled.
        QTest::newRow("adding, blank key") << openai << false << AuthMethod::apiKey << false << false << " "
                                           << "t";
        QTest::newRow("adding, key") << openai << false << AuthMethod::apiKey << false << false << "k"
                                     << "T";
        QTest::newRow("adding, tested") << openai << false << AuthMethod::apiKey << true << false << "k"
                                        << "S";
        QTest::newRow("adding, account")
            << openai << false << AuthMethod::chatgptOAuth << false << false << ""
            << "";
        QTest::newRow("adding, signed in")
            << openai << false << AuthMethod::chatgptOAuth << false << true << ""
            << "S";
        // A compatible server may be keyless, so its test is enabled even with an empty key.
        QTest::newRow("adding a compatible server, no key")
            << APIConnectorType::openaiCompatible << false << AuthMethod::apiKey << false << false << ""
            << "T";
        QTest::newRow("adding, another kind, no key")
            << APIConnectorType::googleAI << false << AuthMethod::apiKey << false << false << ""
            << "t";
        // Both editing rows expect an enabled save without a passing test. In these rows nothing
        // has been tested, no key has been entered and, for the account row, no sign-in has
        // happened.
        QTest::newRow("editing, key") << openai << true << AuthMethod::apiKey << false << false << ""
                                      << "S";
        QTest::newRow("editing, account")
            << openai << true << AuthMethod::chatgptOAuth << false << false << ""
            << "S";
    }

    void footer()
    {
        QFETCH(APIConnectorType, type);
        QFETCH(bool, editing);
        QFETCH(AuthMethod, method);
        QFETCH(bool, tested);
        QFETCH(bool, signedIn);
        QFETCH(QString, key);
        QFETCH(QString, buttons);
        auto form = m_fx->openSheet(editing
                ? Mode::editAPI(ConnectorSetupFixture::apiConnector(QStringLiteral("chatgpt-api"), type))
                : Mode::addAPI(),
            &m_window);
        VM &vm = form->viewModel();
        if (!editing)
            vm.selectProvider(type);
        vm.setAuthMethod(method);
        vm.setAPIKey(key);
        // The key is set before the test and sign-in flags, so the flags from the row are the last
        // state the footer sees.
        vm.setIsConnectionSuccessful(tested);
        vm.setIsOAuthAuthenticated(signedIn);
        APIWizardView *wizard = form->apiWizard();
        QString shown;
        if (wizard->testButton()->isVisible())
            shown += wizard->testButton()->isEnabled() ? QStringLiteral("T") : QStringLiteral("t");
        // A save button that is visible but disabled adds nothing, so such a state cannot be told
        // apart from a hidden one here.
        if (wizard->saveButton()->isVisible() && wizard->saveButton()->isEnabled())
            shown += QLatin1Char('S');
        QCOMPARE(shown, buttons);
        // Only a new compatible connector says its key may stay empty.
        QCOMPARE(wizard->form()->keyOptionalHint()->isVisible(),
            !editing && type == APIConnectorType::openaiCompatible);
    }

    // Changing a tested value takes the test back: the save gives way to the test again.
    void aChangeAfterATestBringsTheTestBack()
    {
        // The fake server's default reply lists one model in its data array. That count appears in
        // the success text checked below.
        m_fx->api.setDefaultReply(FakeHttpReply::json(200, R"({"data":[{"id":"a"}]})"));
        auto add = m_fx->openSheet(Mode::addAPI(), &m_window);
        VM &vm = add->viewModel();
        vm.selectProvider(APIConnectorType::openaiCompatible);
        APIWizardView *wizard = add->apiWizard();
        APICredentialsForm *form = wizard->form();
        // Selects the preset URL so the typed address replaces it rather than being appended to
        // it.
        form->urlField()->selectAll();
        QTest::keyClicks(form->urlField(), m_fx->api.urlText(QStringLiteral("/v1")));
        wizard->testButton()->click(); // no key: a keyless local server
        // The test runs asynchronously, so the check polls until the reply has arrived and the
        // save button has replaced the test button.
        QTRY_VERIFY(wizard->saveButton()->isVisible());
        QCOMPARE(form->resultText()->text(), QStringLiteral("接続成功: 1モデル検出"));

        // Appending one character changes the tested URL. The result line, the test button and the
        // hidden save button must all react at once, with no waiting.
        QTest::keyClicks(form->urlField(), QStringLiteral("x"));
        QVERIFY(!form->resultLine()->isVisible());
        QVERIFY(wizard->testButton()->isVisible() && wizard->testButton()->isEnabled());
        QVERIFY(!wizard->saveButton()->isVisible());
    }

    // The test line, the result line in its colour, and a failed save's text in its place.
    void testAndSaveLines()
    {
        // Two entries in the reply's data array give the count of two in the success text.
        m_fx->api.setDefaultReply(FakeHttpReply::json(200, R"({"data":[{"id":"a"},{"id":"b"}]})"));
        auto add = m_fx->openSheet(Mode::addAPI(), &m_window);
        VM &vm = add->viewModel();
        vm.selectProvider(APIConnectorType::openaiCompatible);
        APIWizardView *wizard = add->apiWizard();
        APICredentialsForm *form = wizard->form();
        form->urlField()->selectAll();
        QTest::keyClicks(form->urlField(), m_fx->api.urlText(QStringLiteral("/v1")));
        // The typed URL reaches the view model as the user types, before any test is run.
        QCOMPARE(vm.apiBaseURL(), m_fx->api.urlText(QStringLiteral("/v1")));
        QTest::keyClicks(form->keyField(), QStringLiteral("k"));
        wizard->testButton()->click();
        // Checked right after the click, before the event loop delivers the reply. The testing
        // line shows and the test button is disabled while the request is in flight.
        QVERIFY(form->testingLine()->isVisible() && !wizard->testButton()->isEnabled());
        QTRY_VERIFY(!vm.isTestingConnection());
        QVERIFY(!form->testingLine()->isVisible());
        QCOMPARE(form->resultText()->text(), QStringLiteral("接続成功: 2モデル検出"));
        QCOMPARE(form->resultLine()->fillToken(), ColorToken::Green);
        QVERIFY(!wizard->testButton()->isVisible() && wizard->saveButton()->isVisible());

        // A failed save keeps the wizard and shows why, where the result was.
        m_fx->secrets.setUnavailable(true);
        // Pressing Return on the sheet triggers the save, since the save button is the one shown
        // after the passing test.
        QTest::keyClick(add.get(), Qt::Key_Return);
        QTRY_VERIFY(form->resultText()->text().startsWith(QStringLiteral("保存失敗: ")));
        // The failed save leaves the sheet on the wizard rather than moving to another screen.
        QCOMPARE(add->shownScreen(), wizard);
        // A failure, after the passing test too: the cross in the error colour.
        QCOMPARE(form->resultLine()->fillToken(), ColorToken::Red);
        QCOMPARE(form->resultText()->tone(), ColorToken::Red);

        // A duplicate URL shows under the field until the field is typed in. The address is
        // new, so it is tested again before the save that refuses it.
        m_fx->secrets.setUnavailable(false);
        // A saved connector with the same address as the one being typed. It is reloaded into the
        // view model so the save can detect the clash.
        m_fx->db().connectors().upsert(ConnectorSetupFixture::apiConnector(QStringLiteral("other"),
            APIConnectorType::openaiCompatible, m_fx->api.urlText(QStringLiteral("/v1"))));
        vm.loadSavedAPIConnectors();
        // Typing changes the address, so the earlier test no longer counts and the save is hidden
        // until the connector is tested again.
        QTest::keyClicks(form->urlField(), QStringLiteral("/"));
        QVERIFY(!wizard->saveButton()->isVisible());
        wizard->testButton()->click();
        QTRY_VERIFY(wizard->saveButton()->isVisible());
        wizard->saveButton()->click();
        QTRY_VERIFY(form->urlErrorLine()->isVisible());
        // Any typing in the URL field clears the duplicate error, even though the address has not
        // been saved.
        QTest::keyClicks(form->urlField(), QStringLiteral("2"));
        QVERIFY(!form->urlErrorLine()->isVisible());

        // A refused name shows under the name field until it changes.
        wizard->testButton()->click();
        QTRY_VERIFY(wizard->saveButton()->isVisible());
        // keyClicks appends to the name already in the field. The save is expected to refuse the
        // resulting name and show the error under the name field.
        QTest::keyClicks(form->nameField(), QStringLiteral("Claude"));
        wizard->saveButton()->click();
        QTRY_VERIFY(form->nameErrorLine()->isVisible());
        QTest::keyClicks(form->nameField(), QStringLiteral("x"));
        QVERIFY(!form->nameErrorLine()->isVisible());
    }

    // Editing an OpenAI connector with a stored key: the method is locked with its note, and the
    // logout unlocks it.
    void lockedMethodAndLogout()
    {
        // runTask waits until the key has been written. The test then expects the edit sheet for
        // connector chatgpt-api to find this key and lock the method.
        runTask(m_fx->keychain.saveAPIKey(QStringLiteral("sk"), QStringLiteral("api-chatgpt-api")));
        auto edit = m_fx->openSheet(Mode::editAPI(ConnectorSetupFixture::apiConnector(
                                        QStringLiteral("chatgpt-api"), APIConnectorType::openai)),
            &m_window);
        APICredentialsForm *form = edit->apiWizard()->form();
        // Polls, because the lock note appears only after the sheet has looked up the stored key.
        QTRY_VERIFY(form->lockNote()->isVisible());
        QVERIFY(!form->methodPicker()->isEnabled());
        QVERIFY(form->logoutButton()->isVisible());
        form->logoutButton()->click();
        QTRY_VERIFY(!form->lockNote()->isVisible());
        QVERIFY(form->methodPicker()->isEnabled());
        QVERIFY(!form->logoutButton()->isVisible());
        // Logging out leaves the fixture's secret store empty.
        QCOMPARE(m_fx->secrets.size(), 0);

        // Switching the method discards the sign-in state and shows the account block.
        form->methodPicker()->segment(1)->click();
        QCOMPARE(edit->viewModel().authMethod(), AuthMethod::chatgptOAuth);
        QVERIFY(form->accountBlock()->isVisible() && form->signInButton()->isVisible());
        QVERIFY(!form->keyGroup()->isVisible());
        QCOMPARE(edit->apiWizard()->header()->subtitle(), QStringLiteral("ChatGPTアカウントで認証します"));
    }

    // Steps the account block through its sign-in states by setting view model flags directly.
    // Each check runs with no waiting, so the form must update as soon as a flag changes.
    void accountBlockStates()
    {
        auto add = m_fx->openSheet(Mode::addAPI(), &m_window);
        VM &vm = add->viewModel();
        vm.selectProvider(APIConnectorType::openai);
        vm.chooseAuthMethod(AuthMethod::chatgptOAuth);
        APICredentialsForm *form = add->apiWizard()->form();
        vm.setIsOAuthInProgress(true);
        QVERIFY(form->signingInLine()->isVisible() && !form->signInButton()->isVisible());
        vm.setIsOAuthInProgress(false);
        vm.setOAuthError(QStringLiteral("OAuth state mismatch"));
        QVERIFY(form->signInButton()->isVisible() && form->accountErrorBox()->isVisible());
        // Clearing the error to nullopt before setting the signed-in flag means only the signed-in
        // box competes with the sign-in button.
        vm.setOAuthError(std::nullopt);
        vm.setIsOAuthAuthenticated(true);
        QVERIFY(form->signedInBox()->isVisible() && !form->signInButton()->isVisible());
    }
};

// QApplication is needed before any widget is made. qExec runs initTestCase once, then each test
// slot, and for data-driven slots each row, wrapped in init and cleanup.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestConnectorSetupAPIWizard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ConnectorSetupAPIWizard.moc"
