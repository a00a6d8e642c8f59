/*
 * Checks SessionSettingsSheet, the per-session settings dialog, over a temporary store holding one
 * session. The sheet lays out nineteen rows on three tabbed pages. Each row shows the session
 * override if there is one, otherwise the global setting, otherwise the built-in default, and has
 * a reset button only while an override is stored. Toggles, steppers and number fields write
 * overrides, and an edit that lands back on the inherited value deletes the override instead. Each
 * open builds a fresh sheet that loads values at that moment, so settings written between two
 * opens show up on the second.
 */
#include "model/SettingHelpTexts.h"
#include "storage/DatabaseManager.h"
#include "support/StorageFixture.h"
#include "ui/common/HelpButton.h"
#include "ui/common/SettingStepper.h"
#include "ui/common/ThemeColors.h"
#include "ui/sessions/SessionSettingRow.h"
#include "ui/sessions/SessionSettingsSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {

// The one session the fixture creates. setOverride and stored work on it, and open shows it by
// default.
const QString kSession = QStringLiteral("S1");
// What `stored` reports when the session has no row for a key.
const QString kNoRow = QStringLiteral("<no row>");

struct SheetFixture
{
    // The session row is created up front because overrides for a session without one are refused,
    // as aRefusedWriteLeavesTheRowAsStored shows.
    SheetFixture() { storage.addSession(kSession); }

    void setGlobal(const QString &key, const QString &value) { storage.manager().settings().set(key, value); }
    void setOverride(const QString &key, const QString &value)
    {
        storage.manager().sessionSettings().set(kSession, key, value);
    }
    // Reads the stored override only, not the effective value, so an inherited value shows up as
    // kNoRow.
    QString stored(const QString &key)
    {
        return storage.manager().sessionSettings().get(kSession, key).value_or(kNoRow);
    }

    // The sheet as it comes on screen (which loads it).
    SessionSettingsSheet &open(const QString &sessionId = kSession)
    {
        // Replacing the unique_ptr destroys any earlier sheet, so a reference returned by an
        // earlier open must not be used after a later one.
        sheet = std::make_unique<SessionSettingsSheet>(sessionId, storage.manager());
        sheet->show();
        return *sheet;
    }

    StorageFixture storage;
    std::unique_ptr<SessionSettingsSheet> sheet;
};

// The text a person reads as the row's label.
QString labelOf(SessionSettingRow *row)
{
    // There are three row kinds. A toggle carries its label as its own text, a stepper holds a
    // child QLabel named "label", and a number row holds one itself.
    if (row->toggle())
        return row->toggle()->text();
    if (row->stepper())
        return row->stepper()->findChild<QLabel *>(QStringLiteral("label"))->text();
    return row->findChild<QLabel *>(QStringLiteral("label"))->text();
}

// The value a person reads on the row.
QString shownValue(SessionSettingRow *row)
{
    // Toggles read as "on" or "off", steppers as their value text and number rows as the field
    // text, which matches the strings in the tables below.
    if (row->toggle())
        return row->toggle()->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
    if (row->stepper())
        return row->stepper()->valueText();
    return row->numberField()->text();
}

// Shown on its row, whether or not the row's tab is the one on screen.
bool resetShown(SessionSettingRow *row)
{
    // Uses isHidden rather than isVisible, because isVisible is false for every widget on a page
    // that is not shown.
    return !row->resetButton()->isHidden() && row->resetButton()->isEnabled();
}

// Key presses carrying each character, as an input method delivers non-ASCII text.
void typeText(QWidget *widget, const QString &text)
{
    // Each event carries the character only as text, with Key_unknown, so the field receives
    // full-width or other non-ASCII characters as an input method would commit them.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

} // namespace

class TestSessionSettingsSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // For each row the loop checks the key, the page that contains it, the label, the kind (with
    // the stepper's bounds), the number field width and unit, and that help text exists.
    void offersNineteenRowsOnThreeTabs()
    {
        SheetFixture f;
        SessionSettingsSheet &sheet = f.open();
        QCOMPARE(sheet.size(), QSize(480, 480));
        QCOMPARE(sheet.windowModality(), Qt::WindowModal);
        QCOMPARE(
            sheet.findChild<QLabel *>(QStringLiteral("title"))->text(), QStringLiteral("セッション設定"));
        QCOMPARE(sheet.tabButton(0)->text(), QStringLiteral("チャット"));
        QCOMPARE(sheet.tabButton(1)->text(), QStringLiteral("ファシリテーター"));
        QCOMPARE(sheet.tabButton(2)->text(), QStringLiteral("詳細"));

        // page | section titles of the page, then per row: key, label, kind, unit
        const QList<QStringList> expected {
            {"0", "message.maxCharacters", "最大文字数", "number", "文字"},
            {"0", "reactions.enabled", "リアクション機能を有効にする", "toggle", ""},
            {"0", "reactions.fromUser", "ユーザーからのリアクションを許可", "toggle", ""},
            {"0", "autonomous.enabled", "自律発言を有効にする", "toggle", ""},
            {"0", "autonomous.maxSpeakersPerRound", "最大発言者数/ラウンド", "stepper 1-10", ""},
            {"0", "autonomous.maxRecursionDepth", "最大再帰深度", "stepper 0-5", ""},
            {"0", "autonomous.maxPerUserMessage", "最大発言数/メッセージ", "stepper 1-20", ""},
            {"0", "autonomous.cooldownMs", "クールダウン", "number", "ms"},
            {"1", "facilitator.gateAutonomous", "自律発言をゲートする", "toggle", ""},
            {"1", "facilitator.autoSummarize", "自動要約を有効にする", "toggle", ""},
            {"1", "facilitator.maxRetries", "最大リトライ回数", "stepper 0-5", ""},
            {"2", "context.maxMessages", "最大メッセージ数", "stepper 5-100", ""},
            {"2", "context.summaryThreshold", "要約閾値", "stepper 5-100", ""},
            {"2", "context.maxTokenEstimate", "最大推定トークン数", "number", ""},
            {"2", "context.includeReactions", "コンテキストにリアクションを含める", "toggle", ""},
            {"2", "context.includeAutonomous", "コンテキストに自律発言を含める", "toggle", ""},
            {"2", "cli.timeoutMs", "タイムアウト", "number", "ms"},
            {"2", "memory.enabled", "メモリー機能を有効にする", "toggle", ""},
            {"2", "memory.extractAfterResponse", "応答後にメモリーを抽出", "toggle", ""},
        };
        const QList<SessionSettingRow *> rows = sheet.rows();
        QCOMPARE(rows.size(), expected.size());
        auto *pages = sheet.findChild<QStackedWidget *>();
        for (int index = 0; index < rows.size(); ++index) {
            SessionSettingRow *row = rows[index];
            const QStringList &want = expected[index];
            QCOMPARE(row->spec().key, want[1]);
            QVERIFY(pages->widget(want[0].toInt())->isAncestorOf(row));
            QCOMPARE(labelOf(row), want[2]);
            // For example, autonomous.maxSpeakersPerRound has no toggle, so it starts as "number",
            // and then its stepper bounds of 1 and 10 turn it into "stepper 1-10".
            QString kind = row->toggle() ? QStringLiteral("toggle") : QStringLiteral("number");
            if (row->stepper())
                kind = QStringLiteral("stepper %1-%2")
                           .arg(row->stepper()->minimum())
                           .arg(row->stepper()->maximum());
            QCOMPARE(kind, want[3]);
            if (row->numberField()) {
                QCOMPARE(row->numberField()->width(), 80);
                QCOMPARE(row->findChild<QLabel *>(QStringLiteral("unit"))->text(), want[4]);
            }
            QVERIFY2(row->helpButton()->hasHelp(), qPrintable(want[1]));
        }

        QStringList sections;
        for (int page = 0; page < 3; ++page) {
            // The expected list depends on the order in which findChildren returns each page's
            // section titles.
            for (QLabel *title : pages->widget(page)->findChildren<QLabel *>(QStringLiteral("sectionTitle")))
                sections.append(QString::number(page) + title->text());
        }
        QCOMPARE(sections,
            (QStringList {"0メッセージ", "0リアクション", "0自律発言", "1ファシリテーター設定",
                "2コンテキスト管理", "2CLI", "2メモリー"}));
    }

    void showsEffectiveValuesAndResetOnlyForOverrides()
    {
        SheetFixture f;
        f.setGlobal(QStringLiteral("message.maxCharacters"), QStringLiteral("8000"));
        f.setGlobal(QStringLiteral("autonomous.maxSpeakersPerRound"), QStringLiteral("50"));
        f.setGlobal(QStringLiteral("reactions.enabled"), QStringLiteral("false"));
        f.setGlobal(QStringLiteral("autonomous.maxRecursionDepth"), QStringLiteral("three"));
        SessionSettingsSheet &sheet = f.open();

        // Four keys get global values, and the rest fall back to built-in defaults. A stepper
        // shows a stored 50 as it is, even though that lies outside its range, and the non-integer
        // "three" is shown as 0.
        const QHash<QString, QString> expected {
            {"message.maxCharacters", "8000"}, // global row
            {"autonomous.maxSpeakersPerRound", "50"}, // outside the stepper's range, shown as stored
            {"reactions.enabled", "off"},
            {"autonomous.maxRecursionDepth", "0"}, // not an integer
            {"cli.timeoutMs", "180000"}, // built-in default
            {"context.maxMessages", "30"},
            {"memory.enabled", "on"},
            {"facilitator.gateAutonomous", "off"},
        };
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(shownValue(sheet.row(it.key())), it.value());
        // Without overrides, no reset button is either visible or enabled on any page.
        for (SessionSettingRow *row : sheet.rows())
            QVERIFY2(!row->resetButton()->isVisible() && !row->resetButton()->isEnabled(),
                qPrintable(row->spec().key));

        // A second presentation of a session with overrides shows them, with their reset buttons.
        f.setOverride(QStringLiteral("cli.timeoutMs"), QStringLiteral("90000"));
        f.setOverride(QStringLiteral("reactions.enabled"), QStringLiteral("true"));
        SessionSettingsSheet &again = f.open();
        QCOMPARE(shownValue(again.row(QStringLiteral("cli.timeoutMs"))), QStringLiteral("90000"));
        QCOMPARE(shownValue(again.row(QStringLiteral("reactions.enabled"))), QStringLiteral("on"));
        QStringList withReset;
        for (SessionSettingRow *row : again.rows()) {
            if (row->resetButton()->isEnabled())
                withReset.append(row->spec().key);
        }
        // Listed in row order, so reactions.enabled on page 0 comes before cli.timeoutMs on page
        // 2.
        QCOMPARE(withReset, (QStringList {"reactions.enabled", "cli.timeoutMs"}));
    }

    void togglingBackRemovesTheOverride()
    {
        SheetFixture f;
        SessionSettingsSheet &sheet = f.open();
        SessionSettingRow *row = sheet.row(QStringLiteral("reactions.fromUser"));
        QVERIFY(row->toggle()->isChecked());

        // Switching the default "on" to "off" stores "false". Switching back matches the inherited
        // value, so the override row is deleted and reset is hidden again.
        QTest::mouseClick(row->toggle(), Qt::LeftButton);
        QCOMPARE(f.stored(QStringLiteral("reactions.fromUser")), QStringLiteral("false"));
        QVERIFY(!row->toggle()->isChecked());
        QVERIFY(resetShown(row));

        QTest::mouseClick(row->toggle(), Qt::LeftButton);
        QCOMPARE(f.stored(QStringLiteral("reactions.fromUser")), kNoRow);
        QVERIFY(row->toggle()->isChecked());
        QVERIFY(!resetShown(row));
    }

    // Each row gives a key, an optional global value, a run of steps (+1 up, -1 down), the
    // expected override and the value shown afterwards. For example, with a global of 6 for
    // context.maxMessages, three steps down go 5, 5, 5, so "5" is stored. A stored 50 stepped down
    // becomes the maximum of 10. A stepper showing 0 for "x" steps up to 1.
    void steppersClampWhatTheyWrite_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("global");
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        const QString none;
        QTest::newRow("stored above the range: down writes the maximum") << "autonomous.maxSpeakersPerRound"
                                                                         << "50" << QList<int> {-1} << "10"
                                                                         << "10";
        QTest::newRow("never above the maximum")
            << "autonomous.maxSpeakersPerRound" << none << QList<int>(12, 1) << "10"
            << "10";
        QTest::newRow("never below the minimum")
            << "autonomous.maxSpeakersPerRound" << none << QList<int> {-1, -1, -1} << "1"
            << "1";
        QTest::newRow("recursion depth accepts 0")
            << "autonomous.maxRecursionDepth" << none << QList<int> {-1, -1} << "0"
            << "0";
        QTest::newRow("retries accept 0") << "facilitator.maxRetries" << none << QList<int> {-1, -1} << "0"
                                          << "0";
        QTest::newRow("context never below 5") << "context.maxMessages"
                                               << "6" << QList<int> {-1, -1, -1} << "5"
                                               << "5";
        QTest::newRow("back to the inherited value drops the override")
            << "autonomous.maxPerUserMessage" << none << QList<int> {1, -1} << kNoRow << "4";
        QTest::newRow("back to a changed global value drops the override")
            << "context.summaryThreshold"
            << "40" << QList<int> {-1, 1} << kNoRow << "40";
        QTest::newRow("a text that is no integer shows 0 and steps from it") << "autonomous.maxRecursionDepth"
                                                                             << "x" << QList<int> {1} << "1"
                                                                             << "1";
    }
    void steppersClampWhatTheyWrite()
    {
        QFETCH(QString, key);
        QFETCH(QString, global);
        QFETCH(QList<int>, steps);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        SheetFixture f;
        if (!global.isNull())
            f.setGlobal(key, global);
        SettingStepper *stepper = f.open().row(key)->stepper();
        for (const int step : steps) {
            // What the buttons and arrow keys do, also where a button is disabled at a bound.
            if (step > 0)
                stepper->stepUp();
            else
                stepper->stepDown();
        }
        QCOMPARE(f.stored(key), stored);
        QCOMPARE(stepper->valueText(), shown);
        // Reset appears exactly when an override is stored.
        QCOMPARE(resetShown(f.sheet->row(key)), stored != kNoRow);
    }

    // Typing keeps ASCII digits, turns full-width digits into ASCII and drops other characters,
    // including other numerals such as "½". The text is stored as typed, so "0180000" differs from
    // the default "180000" and becomes an override. Typing exactly the inherited value drops the
    // override, and an emptied field writes nothing and shows the stored value again.
    void numberFieldsStoreAsciiDigits_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shownAfterwards");
        const QString none;
        QTest::newRow("letters dropped") << none << "12a"
                                         << "12"
                                         << "12";
        QTest::newRow("only letters write nothing") << none << "abc" << kNoRow << "180000";
        QTest::newRow("leading zeros kept, an override") << none << "0180000"
                                                         << "0180000"
                                                         << "0180000";
        QTest::newRow("full-width digits become ASCII") << none << "１２０"
                                                        << "120"
                                                        << "120";
        QTest::newRow("other numerals dropped") << none << "½5"
                                                << "5"
                                                << "5";
        QTest::newRow("zero accepted") << none << "0"
                                       << "0"
                                       << "0";
        QTest::newRow("the inherited value drops the override") << "90000"
                                                                << "180000" << kNoRow << "180000";
        QTest::newRow("an emptied field writes nothing") << "90000"
                                                         << ""
                                                         << "90000"
                                                         << "90000";
    }
    void numberFieldsStoreAsciiDigits()
    {
        QFETCH(QString, initial);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, shownAfterwards);
        const QString key = QStringLiteral("cli.timeoutMs");
        SheetFixture f;
        if (!initial.isNull())
            f.setOverride(key, initial);
        SessionSettingsSheet &sheet = f.open();
        // cli.timeoutMs lives on the third page, so that tab is selected to put the field on
        // screen.
        sheet.setSelectedTab(2);
        QLineEdit *field = sheet.row(key)->numberField();
        // Selecting everything and pressing Backspace clears the shown value before the test text
        // is typed.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        typeText(field, typed);
        // The letter is filtered as it is typed, not only when the edit is committed.
        QVERIFY(!field->text().contains(QLatin1Char('a')));
        // Return commits the edit, and only then is the value written.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(f.stored(key), stored);
        QCOMPARE(field->text(), shownAfterwards);
        QVERIFY(sheet.isVisible()); // Return ends the edit, it does not close the sheet
    }

    // With a global of 7000 and an override of 1000, reset deletes the override and the field
    // falls back to 7000, the inherited value.
    void resetButtonRestoresTheInheritedValue()
    {
        SheetFixture f;
        f.setGlobal(QStringLiteral("autonomous.cooldownMs"), QStringLiteral("7000"));
        f.setOverride(QStringLiteral("autonomous.cooldownMs"), QStringLiteral("1000"));
        SessionSettingRow *row = f.open().row(QStringLiteral("autonomous.cooldownMs"));
        QCOMPARE(row->numberField()->text(), QStringLiteral("1000"));
        QCOMPARE(row->resetButton()->toolTip(), QStringLiteral("デフォルトに戻す"));
        QVERIFY(resetShown(row));

        QTest::mouseClick(row->resetButton(), Qt::LeftButton);
        QCOMPARE(f.stored(QStringLiteral("autonomous.cooldownMs")), kNoRow);
        QCOMPARE(row->numberField()->text(), QStringLiteral("7000"));
        QVERIFY(!resetShown(row));
        // Hidden, it keeps its place.
        QVERIFY(row->resetButton()->sizePolicy().retainSizeWhenHidden());
    }

    // The session "gone" has no row, so every override write fails. The toggle ends checked, which
    // is the inherited value, and no reset button appears.
    void aRefusedWriteLeavesTheRowAsStored()
    {
        // No sessions row: the database refuses the override.
        SheetFixture f;
        SessionSettingsSheet &sheet = f.open(QStringLiteral("gone"));
        SessionSettingRow *row = sheet.row(QStringLiteral("memory.enabled"));
        QTest::mouseClick(row->toggle(), Qt::LeftButton);
        QVERIFY(row->toggle()->isChecked());
        QVERIFY(!resetShown(row));
        SettingStepper *stepper = sheet.row(QStringLiteral("facilitator.maxRetries"))->stepper();
        stepper->stepUp();
        QCOMPARE(stepper->valueText(), QStringLiteral("2"));
    }

    // The sheet opens on page 0, and a tab click switches pages, so rows on pages not shown are
    // invisible. setSelectedTab(7) lands on the last page, 2. The checked tab gets the accent
    // colour, and the close button hides the sheet.
    void tabsAndClosing()
    {
        SheetFixture f;
        SessionSettingsSheet &sheet = f.open();
        QCOMPARE(sheet.shownPage(), 0);
        QVERIFY(sheet.tabButton(0)->isChecked());
        QVERIFY(sheet.row(QStringLiteral("reactions.enabled"))->isVisible());
        QVERIFY(!sheet.row(QStringLiteral("memory.enabled"))->isVisible());

        QTest::mouseClick(sheet.tabButton(1), Qt::LeftButton);
        QCOMPARE(sheet.selectedTab(), 1);
        QVERIFY(sheet.row(QStringLiteral("facilitator.maxRetries"))->isVisible());
        QVERIFY(!sheet.row(QStringLiteral("reactions.enabled"))->isVisible());

        sheet.setSelectedTab(7);
        QCOMPARE(sheet.shownPage(), 2);
        QVERIFY(sheet.tabButton(2)->isChecked());
        // The selected segment stands out in the accent colour; the others do not.
        QCOMPARE(
            sheet.tabButton(2)->palette().color(QPalette::Button), ThemeColors::current(ColorToken::Accent));
        QVERIFY(sheet.tabButton(1)->palette().color(QPalette::Button)
            != ThemeColors::current(ColorToken::Accent));
        QVERIFY(sheet.row(QStringLiteral("memory.enabled"))->isVisible());

        QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
        QVERIFY(!sheet.isVisible());
    }
};

QTEST_MAIN(TestSessionSettingsSheet)
#include "tst_SessionSettingsSheet.moc"
