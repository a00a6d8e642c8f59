#include "model/SettingHelpTexts.h"
#include "ui/common/HelpButton.h"
#include "ui/common/PopoverHost.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

class TestHelpButton : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aKeyWithoutHelpShowsNothing()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *button = HelpButton::forSettingKey(QStringLiteral("no.such.key"));
        layout->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!button->hasHelp());
        QVERIFY(!button->isVisible());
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
        auto *button = HelpButton::forSettingKey(key);
        layout->addWidget(button);
        layout->addStretch();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(button->isVisible());
        QSignalSpy presented(button, &HelpButton::presentedChanged);

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(button->isPresented());
        PopoverHost *popover = button->popover();
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        auto *text = popover->findChild<QLabel *>(QStringLiteral("helpText"));
        QCOMPARE(text->text(), expected);
        QVERIFY(text->wordWrap());
        QVERIFY(popover->width() <= button->look().maxWidth);
        // Never cut: the label is as tall as its wrapped text needs.
        QVERIFY(text->height() >= text->heightForWidth(text->width()));

        button->setPresented(false);
        QVERIFY(!button->isPresented());

        // Escape, the usual way of closing a popover, resets the state too.
        button->setPresented(true);
        QVERIFY(QTest::qWaitForWindowExposed(button->popover()));
        QTest::keyClick(button->popover(), Qt::Key_Escape);
        QVERIFY(!button->isPresented());
        QCOMPARE(presented.count(), 4);
        QCOMPARE(presented.last().first().toBool(), false);
    }

    // The settings window's look: a long text with line breaks wraps inside 280 px, padding
    // included, and is never cut.
    void aLongTextWrapsWithinTheSettingsWindowsWidth()
    {
        QString help;
        for (int i = 0; i < 12; ++i)
            help += QStringLiteral("自律発言の連鎖を何段階まで許可するかの設定です。\n\n");
        QWidget window;
        window.resize(600, 400);
        auto *layout = new QVBoxLayout(&window);
        auto *button = new HelpButton(help);
        layout->addWidget(button);
        layout->addStretch();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(button->look().maxWidth, 280);

        QTest::mouseClick(button, Qt::LeftButton);
        PopoverHost *popover = button->popover();
        QVERIFY(popover);
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        auto *text = popover->findChild<QLabel *>(QStringLiteral("helpText"));
        QCOMPARE(text->text(), help);
        QCOMPARE(text->font().pixelSize(), 12);
        QVERIFY(popover->width() <= 280);
        QVERIFY(popover->width() > 200); // it did wrap at the limit, not somewhere narrower
        QVERIFY(text->height() >= text->heightForWidth(text->width()));
        QVERIFY(popover->height() > 200);
        const QMargins padding = text->contentsMargins() + popover->layout()->contentsMargins();
        QCOMPARE(padding.left(), 12);
    }
};

QTEST_MAIN(TestHelpButton)
#include "tst_HelpButton.moc"
