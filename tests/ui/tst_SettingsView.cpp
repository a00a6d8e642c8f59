/*
 * Drives the settings window through its widgets, as a user would, over a real temporary database,
 * and checks what the controls show and what reaches storage. Each test builds a Fixture, which
 * wires the view's dependencies, opens and exposes the window, and only then starts counting the
 * notifier's settingsDidChange announcements. Controls are found by object name, which is the
 * setting key. Most tests click or type and then compare the stored row and the announcement
 * count. The language, theme and privacy tests also follow a change past the window into
 * AppLanguagePreferences, an AppViewModel or the analytics facade.
 */
#include "SessionTestDoubles.h"
#include "app/AnalyticsManager.h"
#include "app/AppViewModel.h"
#include "app/SettingsNotifier.h"
#include "app/UpdateManager.h"
#include "model/DefaultSettings.h"
#include "model/SettingHelpTexts.h"
#include "storage/DatabaseManager.h"
#include "support/StorageFixture.h"
#include "ui/common/HelpButton.h"
#include "ui/common/LabelWithHelp.h"
#include "ui/common/PopoverHost.h"
#include "ui/common/SegmentedPicker.h"
#include "ui/common/SettingStepper.h"
#include "ui/settings/GeneralSettingsTab.h"
#include "ui/settings/SettingNumberFieldRow.h"
#include "ui/settings/SettingStepperRow.h"
#include "ui/settings/SettingToggleRow.h"
#include "ui/settings/SettingsView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

// The settings view over a real temporary database, as the application builds it, with its
// announcements counted and the quit path recorded.
struct Fixture
{
    // Owns the temporary database. Members are built in declaration order and destroyed in
    // reverse, so it exists before analytics is built from its settings and outlives everything
    // declared below.
    StorageFixture storage;
    SettingsNotifier notifier;
    RecordingAnalyticsClient client;
    // Initialised from storage and client, which are declared above it. Moving this member above
    // either of them would hand it an object that is not yet constructed.
    AnalyticsManager analytics {storage.manager().settings(), client};
    UpdateManager updates;
    // Read each time the view calls its systemLanguages callback, so a test can replace this list
    // before open() and the view sees the new one.
    QStringList systemLanguages {QStringLiteral("en-US")};
    // Counts runs of the view's quit callback. The restart test expects 0 after the later button
    // and 1 after the restart button.
    int quits = 0;
    // Created in open(), not in the constructor. Declared after the members the view points to, so
    // the view is destroyed before them.
    std::unique_ptr<SettingsView> view;
    std::unique_ptr<QSignalSpy> announced;

    // Builds, sizes, shows and waits for the window, and returns it. Call it once per Fixture,
    // after any store() that the first load should see.
    SettingsView &open()
    {
        SettingsView::Dependencies dependencies;
        dependencies.settings = &storage.manager().settings();
        dependencies.notifier = &notifier;
        dependencies.analytics = &analytics;
        dependencies.updates = &updates;
        // Both callbacks capture this, so the Fixture must stay where it is while the view lives.
        dependencies.systemLanguages = [this] { return systemLanguages; };
        dependencies.quit = [this] { ++quits; };
        view = std::make_unique<SettingsView>(std::move(dependencies));
        // The spy starts after the view is built, so nothing the view announces while being
        // constructed is counted.
        announced = std::make_unique<QSignalSpy>(&notifier, &SettingsNotifier::settingsDidChange);
        // Larger than the 560×460 minimum that theFiveTabsInOrder asserts.
        view->resize(640, 560);
        view->show();
        // An unexposed window only warns here; a test that depends on visibility then fails at its
        // own checks.
        if (!QTest::qWaitForWindowExposed(view.get()))
            qWarning("the settings view was not exposed");
        return *view;
    }

    // Uses the Tab enum value directly as the tab index, so the enum's order must match the tabs'
    // order.
    void showTab(SettingsView::Tab tab) { view->tabs()->setCurrentIndex(int(tab)); }
    // Rows carry the setting key as their object name. A key with no matching row yields a null
    // pointer.
    template<typename Row> Row *row(const QString &key) const { return view->findChild<Row *>(key); }
    GeneralSettingsTab *general() const
    {
        // qobject_cast yields null if the General tab is not a GeneralSettingsTab.
        return qobject_cast<GeneralSettingsTab *>(view->tab(SettingsView::General));
    }
    // Reads the database directly, not the view model's copy, so a test sees what was actually
    // written.
    std::optional<QString> stored(const QString &key) { return storage.manager().settings().get(key); }
    void store(const QString &key, const QString &value) { storage.manager().settings().set(key, value); }
    // A snapshot of every stored row, used to prove that a sequence of steps wrote nothing.
    QHash<QString, QString> table() { return storage.manager().settings().getAll(); }
};

// The keys every control of the four tabs shows, by kind.
const QStringList kToggleKeys {"reactions.enabled", "reactions.fromUser", "autonomous.enabled",
    "facilitator.autoSummarize", "facilitator.gateAutonomous", "context.includeReactions",
    "context.includeAutonomous", "memory.enabled", "memory.extractAfterResponse"};
// The ranges and steps of these steppers are listed in steppersStopAtTheirEnds_data.
const QStringList kStepperKeys {"cli.maxConcurrent", "autonomous.maxSpeakersPerRound",
    "autonomous.maxRecursionDepth", "autonomous.maxPerUserMessage", "facilitator.maxRetries",
    "context.maxMessages", "context.summaryThreshold"};
// In a fresh database each of these fields shows its default both as its text and as its
// placeholder.
const QStringList kNumberKeys {
    "cli.timeoutMs", "message.maxCharacters", "autonomous.cooldownMs", "context.maxTokenEstimate"};

// Returns the object name of the first checked segment. It returns an empty string when no segment
// is checked, which is how an unknown stored theme shows.
QString checkedTheme(GeneralSettingsTab *tab)
{
    const SegmentedPicker *picker = tab->themePicker();
    for (int i = 0; i < picker->count(); ++i) {
        if (picker->segment(i)->isChecked())
            return picker->segment(i)->objectName();
    }
    return {};
}

// Selects all of the field's text and deletes it, as a user would, then types `text`.
void retype(QLineEdit *field, const QString &text)
{
    // Focus comes first so the shortcut and the Delete key act on the field's text. The emptied
    // field writes nothing, because an empty result is never stored.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    // One key event per character, with its text: full-width digits included.
    for (const QChar character : text) {
        // Key_unknown with the character as the event text makes the field insert that text. A key
        // code could not express a full-width digit.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(field, &release);
    }
}

} // namespace

// Each slot builds its own Fixture, and with it a fresh database and a fresh view.
class TestSettingsView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theFiveTabsInOrder()
    {
        Fixture f;
        SettingsView &view = f.open();
        // Five tabs, each with a fixed label and an icon, and the first tab is selected on
        // opening.
        QCOMPARE(view.tabs()->count(), 5);
        const QStringList labels {"一般", "コネクタ", "チャット", "ファシリテーター", "詳細"};
        for (int i = 0; i < labels.size(); ++i) {
            QCOMPARE(view.tabs()->tabText(i), labels[i]);
            QVERIFY(!view.tabs()->tabIcon(i).isNull());
        }
        QCOMPARE(view.tabs()->currentIndex(), 0);
        QCOMPARE(view.minimumSize(), QSize(560, 460));
        // The Connectors tab's object name is checked as well as its label.
        QCOMPARE(view.tab(SettingsView::Connectors)->objectName(), QStringLiteral("connectorsTab"));
    }

    // A fresh database: every control shows its built-in default.
    void aFreshDatabaseShowsEveryDefault()
    {
        Fixture f;
        f.open();
        GeneralSettingsTab *general = f.general();
        QCOMPARE(checkedTheme(general), QStringLiteral("dark"));
        QCOMPARE(general->languagePicker()->currentText(), QStringLiteral("システム"));
        QCOMPARE(general->responseLanguagePicker()->currentText(), QStringLiteral("システム"));
        QVERIFY(!general->privacyToggle()->isChecked());
        // A toggle is on only when its default is exactly "true". QVERIFY2 names the key that
        // fails.
        for (const QString &key : kToggleKeys)
            QVERIFY2(f.row<SettingToggleRow>(key)->toggle()->isChecked()
                    == (DefaultSettings::value(key) == QStringLiteral("true")),
                qPrintable(key));
        for (const QString &key : kStepperKeys) {
            SettingStepper *stepper = f.row<SettingStepperRow>(key)->stepper();
            // Steppers show the stored text itself, so in a fresh database the default's text
            // appears unchanged.
            QCOMPARE(stepper->valueText(), DefaultSettings::value(key).value());
        }
        for (const QString &key : kNumberKeys) {
            QLineEdit *field = f.row<SettingNumberFieldRow>(key)->field();
            QCOMPARE(field->text(), DefaultSettings::value(key).value());
            QCOMPARE(field->placeholderText(), DefaultSettings::value(key).value());
            // Every number field has a width of 100 and right-aligned text.
            QCOMPARE(field->width(), 100);
            QVERIFY(field->alignment() & Qt::AlignRight);
        }
        // The values the Parts name, spot-checked.
        QVERIFY(!f.row<SettingToggleRow>("facilitator.gateAutonomous")->toggle()->isChecked());
        // Fixed expectations for a few defaults, so a change to DefaultSettings cannot slip past
        // the loop comparisons above.
        QCOMPARE(f.row<SettingStepperRow>("cli.maxConcurrent")->stepper()->valueText(), QStringLiteral("3"));
        QCOMPARE(
            f.row<SettingStepperRow>("context.maxMessages")->stepper()->valueText(), QStringLiteral("30"));
        QCOMPARE(f.row<SettingNumberFieldRow>("cli.timeoutMs")->field()->text(), QStringLiteral("180000"));
        QCOMPARE(f.row<SettingNumberFieldRow>("cli.timeoutMs")->unitLabel()->text(), QStringLiteral("ms"));
        QCOMPARE(f.row<SettingNumberFieldRow>("message.maxCharacters")->unitLabel()->text(),
            QStringLiteral("文字"));
        // The two help texts the sessions' table provides.
        QCOMPARE(f.row<SettingNumberFieldRow>("message.maxCharacters")->helpButton()->text(),
            SettingHelpTexts::find(QStringLiteral("message.maxCharacters")).value());
        // Only the note's presence is checked, not its text.
        QVERIFY(f.view->findChild<QWidget *>(QStringLiteral("defaultsNote")));
    }

    // Covers how stored text maps onto each control: exact "true" for toggles, the raw text for
    // steppers, 0 for a non-integer. It also shows that the view reloads every time it is shown
    // again.
    void storedValuesShowAndTheyAreReReadOnEveryShow()
    {
        Fixture f;
        f.store(QStringLiteral("ui.theme"), QStringLiteral("light"));
        f.store(QStringLiteral("reactions.enabled"), QStringLiteral("TRUE")); // only "true" is on
        f.store(QStringLiteral("autonomous.maxPerUserMessage"), QStringLiteral("50")); // shown as it is
        f.store(QStringLiteral("facilitator.maxRetries"), QStringLiteral("two")); // no integer: 0
        f.open();
        QCOMPARE(checkedTheme(f.general()), QStringLiteral("light"));
        QVERIFY(!f.row<SettingToggleRow>("reactions.enabled")->toggle()->isChecked());
        QCOMPARE(f.row<SettingStepperRow>("autonomous.maxPerUserMessage")->stepper()->valueText(),
            QStringLiteral("50"));
        QCOMPARE(
            f.row<SettingStepperRow>("facilitator.maxRetries")->stepper()->valueText(), QStringLiteral("0"));

        // Changed elsewhere while the window is hidden: shown when it shows again.
        f.view->hide();
        f.store(QStringLiteral("autonomous.cooldownMs"), QStringLiteral("3000"));
        f.store(QStringLiteral("ui.theme"), QStringLiteral("solarized")); // unknown: no segment
        f.view->show();
        QCOMPARE(
            f.row<SettingNumberFieldRow>("autonomous.cooldownMs")->field()->text(), QStringLiteral("3000"));
        // "solarized" matches no segment, so none is checked and checkedTheme returns an empty
        // string.
        QCOMPARE(checkedTheme(f.general()), QString());
    }

    // Opening, visiting every tab, reloading and re-showing must neither announce anything nor
    // change any row.
    void showingSwitchingTabsAndReloadingWriteNothing()
    {
        Fixture f;
        const QHash<QString, QString> before = f.table();
        f.open();
        // Walks the enum as integers from General to Advanced, which relies on the values being
        // consecutive.
        for (int tab = SettingsView::General; tab <= SettingsView::Advanced; ++tab)
            f.showTab(SettingsView::Tab(tab));
        f.showTab(SettingsView::General);
        // An explicit reload that finds the same values must not write them back.
        f.view->model().loadSettings();
        f.view->hide();
        f.view->show();
        QCOMPARE(f.announced->count(), 0);
        QCOMPARE(f.table(), before);
    }

    // One user change: one row written, one announcement.
    void eachChangeStoresOneRowAndAnnouncesOnce()
    {
        // Each of the four changes below must produce exactly one write and exactly one further
        // announcement.
        Fixture f;
        f.open();
        GeneralSettingsTab *general = f.general();

        // Segment 1 is the light theme, as the stored value and checkedTheme confirm.
        QTest::mouseClick(general->themePicker()->segment(1), Qt::LeftButton);
        QCOMPARE(f.stored(QStringLiteral("ui.theme")), QStringLiteral("light"));
        QCOMPARE(checkedTheme(general), QStringLiteral("light"));
        QCOMPARE(f.announced->count(), 1);

        QComboBox *response = general->responseLanguagePicker();
        response->setFocus();
        // One Down key moves the response-language picker from its first item, the system choice,
        // to "ja", and stores that.
        QTest::keyClick(response, Qt::Key_Down);
        QCOMPARE(f.stored(QStringLiteral("ai.responseLanguage")), QStringLiteral("ja"));
        QCOMPARE(f.announced->count(), 2);

        f.showTab(SettingsView::Chat);
        QCheckBox *reactions = f.row<SettingToggleRow>("reactions.enabled")->toggle();
        // reactions.enabled starts on by default, so one click turns it off and stores "false".
        QTest::mouseClick(reactions, Qt::LeftButton);
        QCOMPARE(f.stored(QStringLiteral("reactions.enabled")), QStringLiteral("false"));
        QVERIFY(!reactions->isChecked());
        QCOMPARE(f.announced->count(), 3);
        // No session's own override is touched.
        QVERIFY(f.storage.db().query(QStringLiteral("SELECT * FROM session_settings")).isEmpty());

        // The speakers stepper's step is 1, so one click up from the default of 2 gives the stored
        // "3".
        QTest::mouseClick(f.row<SettingStepperRow>("autonomous.maxSpeakersPerRound")->stepper()->upButton(),
            Qt::LeftButton);
        QCOMPARE(f.stored(QStringLiteral("autonomous.maxSpeakersPerRound")), QStringLiteral("3"));
        QCOMPARE(f.announced->count(), 4);
    }

    // The bounds and step of each stepper. Two of them count in fives.
    void steppersStopAtTheirEnds_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("minimum");
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<qint64>("step");
        QTest::newRow("concurrent runs") << "cli.maxConcurrent" << 1LL << 10LL << 1LL;
        QTest::newRow("speakers per round") << "autonomous.maxSpeakersPerRound" << 1LL << 10LL << 1LL;
        QTest::newRow("recursion depth") << "autonomous.maxRecursionDepth" << 0LL << 5LL << 1LL;
        QTest::newRow("per user message") << "autonomous.maxPerUserMessage" << 1LL << 20LL << 1LL;
        QTest::newRow("facilitator retries") << "facilitator.maxRetries" << 0LL << 5LL << 1LL;
        QTest::newRow("context messages") << "context.maxMessages" << 5LL << 100LL << 5LL;
        QTest::newRow("summary threshold") << "context.summaryThreshold" << 5LL << 100LL << 5LL;
    }
    void steppersStopAtTheirEnds()
    {
        QFETCH(QString, key);
        QFETCH(qint64, minimum);
        QFETCH(qint64, maximum);
        QFETCH(qint64, step);
        Fixture f;
        // Starts one step below the top. For context.maxMessages that is 95, and one click up
        // stores 100.
        f.store(key, QString::number(maximum - step));
        f.open();
        SettingStepper *stepper = f.row<SettingStepperRow>(key)->stepper();
        QCOMPARE(stepper->minimum(), minimum);
        QCOMPARE(stepper->maximum(), maximum);
        QCOMPARE(stepper->step(), step);

        QTest::mouseClick(stepper->upButton(), Qt::LeftButton);
        QCOMPARE(f.stored(key), QString::number(maximum));
        // At the maximum the up button is disabled.
        QVERIFY(!stepper->upButton()->isEnabled()); // at the end: nowhere to go
        QCOMPARE(f.announced->count(), 1);

        // Stored beyond the range elsewhere: shown as it is, the next step lands inside.
        f.store(key, QString::number(maximum + 40));
        f.view->model().loadSettings();
        QCOMPARE(stepper->valueText(), QString::number(maximum + 40));
        QTest::mouseClick(stepper->downButton(), Qt::LeftButton);
        QCOMPARE(f.stored(key), QString::number(maximum));

        // At the minimum the down button is disabled, and one click up stores minimum plus step,
        // for example 5 to 10.
        f.store(key, QString::number(minimum));
        f.view->model().loadSettings();
        QVERIFY(!stepper->downButton()->isEnabled());
        QTest::mouseClick(stepper->upButton(), Qt::LeftButton);
        QCOMPARE(f.stored(key), QString::number(minimum + step));
        // Three clicks gave three announcements. The direct store() calls announce nothing.
        QCOMPARE(f.announced->count(), 3);
    }

    // The mended rule: decimal digits as ASCII; nothing else; an empty result writes nothing.
    void numberFieldsKeepOnlyDigits_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("writes");
        // A keystroke that leaves the digits as they were changes nothing and writes nothing.
        QTest::newRow("a letter between digits") << "autonomous.cooldownMs"
                                                 << "1a2"
                                                 << "12" << 2;
        // Per keystroke: "9" writes, "90" writes, and "s" leaves the digits at 90, so it does not
        // write. That gives 2.
        QTest::newRow("unit typed along") << "cli.timeoutMs"
                                          << "90s"
                                          << "90" << 2;
        QTest::newRow("each keystroke is a write") << "cli.timeoutMs"
                                                   << "250"
                                                   << "250" << 3;
        // "0" is stored as is. The only write is the keystroke itself.
        QTest::newRow("zero") << "message.maxCharacters"
                              << "0"
                              << "0" << 1;
        // Each full-width digit becomes its ASCII digit, and each keystroke changes the digits, so
        // five keystrokes give five writes.
        QTest::newRow("full-width digits") << "context.maxTokenEstimate"
                                           << "１６０００"
                                           << "16000" << 5;
        // "3" writes and "½" is no decimal digit, so the digits stay "3" and only one write
        // happens.
        QTest::newRow("a fraction is dropped") << "autonomous.cooldownMs"
                                               << "3½"
                                               << "3" << 1;
        // No keystroke leaves any digit, so nothing is written and the default 8000 stays stored.
        QTest::newRow("letters only write nothing") << "context.maxTokenEstimate"
                                                    << "abc"
                                                    << "8000" << 0;
    }
    void numberFieldsKeepOnlyDigits()
    {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(int, writes);
        Fixture f;
        f.open();
        // Finds the tab that holds the row by showing each tab in turn until the row becomes
        // visible.
        for (int tab = SettingsView::General; tab <= SettingsView::Advanced; ++tab) {
            f.showTab(SettingsView::Tab(tab));
            if (f.row<SettingNumberFieldRow>(key)->isVisible())
                break;
        }
        QLineEdit *field = f.row<SettingNumberFieldRow>(key)->field();
        retype(field, typed);
        QCOMPARE(f.stored(key), stored);
        QCOMPARE(f.announced->count(), writes);
        // The field shows what was stored, or nothing while only non-digits were typed.
        QCOMPARE(field->text(), writes ? stored : QString());
        // Leaving the field shows the stored value again.
        field->clearFocus();
        QCOMPARE(field->text(), stored);
        QCOMPARE(f.announced->count(), writes);
    }

    void aFailedWriteShowsTheStoredValueAgain()
    {
        Fixture f;
        f.open();
        // Without the settings table every write below fails.
        f.storage.db().execute(QStringLiteral("DROP TABLE settings"));
        QCheckBox *memory = f.row<SettingToggleRow>("memory.enabled")->toggle();
        f.showTab(SettingsView::Advanced);
        // The click would uncheck memory.enabled. The failed write puts the stored value back, so
        // it still shows checked.
        QTest::mouseClick(memory, Qt::LeftButton);
        QVERIFY(memory->isChecked());
        QLineEdit *tokens = f.row<SettingNumberFieldRow>("context.maxTokenEstimate")->field();
        tokens->setFocus();
        // The cursor goes to the end, so typing 1 would make 80001. The failed write restores
        // 8000.
        tokens->end(false);
        QTest::keyClick(tokens, Qt::Key_1);
        QCOMPARE(tokens->text(), QStringLiteral("8000"));
        QTest::mouseClick(
            f.row<SettingStepperRow>("context.maxMessages")->stepper()->upButton(), Qt::LeftButton);
        // The failed step up leaves the stepper showing the stored 30, not 35.
        QCOMPARE(
            f.row<SettingStepperRow>("context.maxMessages")->stepper()->valueText(), QStringLiteral("30"));
        QCOMPARE(f.announced->count(), 0);
    }

    // An AppViewModel connected to the notifier reloads on each announcement, so a theme click
    // reaches it without touching the view.
    void aThemeChoiceReachesTheAppViewModel()
    {
        Fixture f;
        AppViewModel app(f.storage.manager());
        QObject::connect(
            &f.notifier, &SettingsNotifier::settingsDidChange, &app, &AppViewModel::reloadSettings);
        f.open();
        // Segment 2 is the system theme, and segment 1 is light.
        QTest::mouseClick(f.general()->themePicker()->segment(2), Qt::LeftButton);
        QCOMPARE(app.settings().value(QStringLiteral("ui.theme")), QStringLiteral("system"));
        QTest::mouseClick(f.general()->themePicker()->segment(1), Qt::LeftButton);
        QCOMPARE(app.settings().value(QStringLiteral("ui.theme")), QStringLiteral("light"));
    }

    void choosingALanguageOffersTheRestart()
    {
        Fixture f;
        // Two system languages, so the view has more than one entry to offer.
        f.systemLanguages = {QStringLiteral("en-US"), QStringLiteral("ja-JP")};
        f.open();
        GeneralSettingsTab *general = f.general();
        QComboBox *language = general->languagePicker();
        language->setFocus();
        QTest::keyClick(language, Qt::Key_Down); // 日本語
        QCOMPARE(f.stored(QStringLiteral("ui.language")), QStringLiteral("ja"));
        // A default-constructed AppLanguagePreferences reads the same list the view wrote.
        QCOMPARE(AppLanguagePreferences().languages(), QStringList {QStringLiteral("ja")});
        QCOMPARE(f.announced->count(), 1);
        QMessageBox *alert = general->restartAlert();
        QVERIFY(alert);
        // QTRY_VERIFY waits, because the alert may only become visible after the event loop runs.
        QTRY_VERIFY(alert->isVisible());
        QCOMPARE(alert->windowTitle(), QStringLiteral("言語の変更"));
        QCOMPARE(alert->text(), QStringLiteral("言語の変更にはアプリの再起動が必要です"));
        QCOMPARE(alert->buttons().size(), 2);

        // "後で" only closes it.
        alert->findChild<QPushButton *>(QStringLiteral("later"))->click();
        // The tab clears its alert pointer once the alert closes.
        QTRY_VERIFY(!general->restartAlert());
        QCOMPARE(f.quits, 0);
        QCOMPARE(f.stored(QStringLiteral("ui.language")), QStringLiteral("ja"));

        // "システム": the setting keeps "system", the list a concrete code; "再起動" quits.
        language->setFocus();
        // Up moves back to the first item, the system choice.
        QTest::keyClick(language, Qt::Key_Up);
        QCOMPARE(f.stored(QStringLiteral("ui.language")), QStringLiteral("system"));
        // en-US comes first in the system list, so the system choice writes "en" to the list.
        QCOMPARE(AppLanguagePreferences().languages(), QStringList {QStringLiteral("en")});
        alert = general->restartAlert();
        QVERIFY(alert);
        alert->findChild<QPushButton *>(QStringLiteral("restart"))->click();
        // The restart button runs the quit callback once and closes the alert.
        QCOMPARE(f.quits, 1);
        QTRY_VERIFY(!general->restartAlert());
    }

    void thePrivacyToggleDrivesTheAnalyticsFacade()
    {
        Fixture f;
        f.open();
        QCheckBox *privacy = f.general()->privacyToggle();
        QCOMPARE(privacy->text(), QStringLiteral("匿名の利用統計を送信しない"));
        // Analytics has started after opening, because opting out is off by default.
        QVERIFY(f.client.started);
        QTest::mouseClick(privacy, Qt::LeftButton);
        // Checking the box opts out, stores "true" and stops the client. Unchecking restores all
        // three.
        QVERIFY(f.analytics.isOptedOut());
        QCOMPARE(f.stored(QStringLiteral("analytics.optedOut")), QStringLiteral("true"));
        QVERIFY(!f.client.started);
        QTest::mouseClick(privacy, Qt::LeftButton);
        QCOMPARE(f.stored(QStringLiteral("analytics.optedOut")), QStringLiteral("false"));
        QVERIFY(f.client.started);
        // The facade writes for itself: the window announces nothing.
        QCOMPARE(f.announced->count(), 0);
    }

    // The fixture gives the view a default-constructed UpdateManager, and the window shows no
    // updates section, button or label for it.
    void noUpdatesSectionWithoutAnUpdateLayer()
    {
        Fixture f;
        f.open();
        QVERIFY(!f.general()->updatesSection());
        QVERIFY(!f.view->findChild<QPushButton *>(QStringLiteral("checkForUpdates")));
        for (QLabel *label : f.view->findChildren<QLabel *>())
            QVERIFY2(!label->text().contains(QStringLiteral("アップデート")), qPrintable(label->text()));
        // Opening the window records no analytics events.
        QVERIFY(f.client.events.isEmpty());
    }

    // The facilitator's retries end, on this system, in a discussion among all agents.
    void helpTextsShowInTheirPopovers()
    {
        Fixture f;
        f.open();
        f.showTab(SettingsView::Facilitator);
        HelpButton *help
            = f.row<SettingStepperRow>("facilitator.maxRetries")->stepper()->label()->helpButton();
        // The retries' help text must end with this exact sentence, and a certain word must not
        // appear in it.
        QVERIFY(help->text().endsWith(
            QStringLiteral("すべて失敗した場合は、全員での議論にフォールバックします。")));
        QVERIFY(!help->text().contains(QStringLiteral("Apple")));
        f.showTab(SettingsView::Chat);
        help = f.row<SettingStepperRow>("autonomous.maxRecursionDepth")->stepper()->label()->helpButton();
        // Clicking the help button presents a popover no wider than 280 pixels, holding the
        // example text.
        QTest::mouseClick(help, Qt::LeftButton);
        QVERIFY(help->popover());
        QVERIFY(QTest::qWaitForWindowExposed(help->popover()));
        QVERIFY(help->popover()->width() <= 280);
        QVERIFY(help->text().contains(QStringLiteral("\n\n例: 深度1の場合\n")));
        // Dismisses the popover before the fixture and its view are destroyed.
        help->setPresented(false);
    }
};

// QTEST_MAIN sets up a full QApplication, which these widget tests need.
QTEST_MAIN(TestSettingsView)
#include "tst_SettingsView.moc"
