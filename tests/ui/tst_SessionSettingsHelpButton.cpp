/*
 * Checks SessionSettingsHelpButton, a help button bound to a settings key. A key with no help text
 * hides the button and ignores setPresented(true). A key with help text opens a popover on click,
 * with a word-wrapped label holding the help text, no wider than kMaxTextWidth and never cut
 * short. The presented state and its presentedChanged signal follow clicks, setPresented and
 * Escape alike.
 */
#include "model/SettingHelpTexts.h"
#include "ui/common/PopoverHost.h"
#include "ui/sessions/SessionSettingsHelpButton.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

class TestSessionSettingsHelpButton : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aKeyWithoutHelpShowsNothing()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *button = new SessionSettingsHelpButton(QStringLiteral("no.such.key"));
        layout->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!button->hasHelp());
        QVERIFY(!button->isVisible());
        // Presenting is ignored when there is no help text, so isPresented stays false.
        button->setPresented(true);
        QVERIFY(!button->isPresented());
    }

    void pressingTogglesAPopoverWithTheHelpText()
    {
        const QString key = QStringLiteral("autonomous.maxSpeakersPerRound");
        const QString expected = SettingHelpTexts::find(key).value();

        QWidget window;
        window.resize(400, 300);
        auto *layout = new QVBoxLayout(&window);
        auto *button = new SessionSettingsHelpButton(key);
        layout->addWidget(button);
        layout->addStretch();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(button->isVisible());
        QSignalSpy presented(button, &SessionSettingsHelpButton::presentedChanged);

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(button->isPresented());
        PopoverHost *popover = button->popover();
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        auto *text = popover->findChild<QLabel *>(QStringLiteral("helpText"));
        QCOMPARE(text->text(), expected);
        QVERIFY(text->wordWrap());
        QVERIFY(text->width() <= SessionSettingsHelpButton::kMaxTextWidth);
        // Never cut: the label is as tall as its wrapped text needs.
        QVERIFY(text->height() >= text->heightForWidth(text->width()));

        button->setPresented(false);
        QVERIFY(!button->isPresented());

        // Escape, the usual way of closing a popover, resets the state too.
        button->setPresented(true);
        QVERIFY(QTest::qWaitForWindowExposed(button->popover()));
        QTest::keyClick(button->popover(), Qt::Key_Escape);
        QVERIFY(!button->isPresented());
        // Four changes in total: opened by the click, closed by setPresented(false), opened again,
        // then closed by Escape, the last with the value false.
        QCOMPARE(presented.count(), 4);
        QCOMPARE(presented.last().first().toBool(), false);
    }
};

QTEST_MAIN(TestSessionSettingsHelpButton)
#include "tst_SessionSettingsHelpButton.moc"
