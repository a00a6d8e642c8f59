#include "ui/common/AlertLayout.h"
#include "ui/common/AppStyle.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

namespace {

// A short title over a long Japanese explanation: the alert that came out a few characters wide.
const QString kExplanation = QStringLiteral(
    "このコネクタは 2 つのエージェントで使われています。先にエージェントの設定から別のコネクタを"
    "選んでから、もう一度削除してください。");

QLabel *informativeLabel(QMessageBox &box)
{
    return box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
}

} // namespace

class TestAlertLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setStyle(new AppStyle); }

    // The explanation gets a reading width whether it was there before the alert first showed
    // or came once it was open.
    void explanationsGetAReadingWidth_data()
    {
        QTest::addColumn<bool>("setWhileOpen");
        QTest::newRow("before it shows") << false;
        QTest::newRow("while it is open") << true;
    }
    void explanationsGetAReadingWidth()
    {
        QFETCH(bool, setWhileOpen);
        QWidget window;
        window.resize(800, 600);
        window.show();
        QMessageBox box(QMessageBox::Warning, QStringLiteral("削除"), QStringLiteral("削除できません"),
            QMessageBox::Ok, &window);
        if (!setWhileOpen)
            box.setInformativeText(kExplanation);
        box.open();
        QTRY_VERIFY(box.isVisible());
        if (setWhileOpen)
            box.setInformativeText(kExplanation);
        QLabel *label = informativeLabel(box);
        QVERIFY(label);
        QTRY_VERIFY(label->isVisible());
        QVERIFY2(
            label->width() >= AlertLayout::kMinimumTextWidth, qPrintable(QString::number(label->width())));
        // Still all of it shown: the box is as tall as the wrapped text needs.
        QTRY_VERIFY(label->height() >= label->heightForWidth(label->width()));
        QCOMPARE(box.text(), QStringLiteral("削除できません"));
        QCOMPARE(box.informativeText(), kExplanation);
    }

    // Other labels keep the width their text asks for.
    void onlyTheExplanationIsWidened()
    {
        QMessageBox box(QMessageBox::Information, QString(), QStringLiteral("保存しました"));
        box.show();
        QTRY_VERIFY(box.isVisible());
        for (QLabel *label : box.findChildren<QLabel *>())
            QCOMPARE(label->minimumWidth(), 0);
        QLabel plain(QStringLiteral("qt_msgbox_informativelabel"));
        plain.setObjectName(QStringLiteral("qt_msgbox_informativelabel"));
        AlertLayout::polish(&plain);
        QCOMPARE(plain.minimumWidth(), 0);
    }
};

QTEST_MAIN(TestAlertLayout)
#include "tst_AlertLayout.moc"
