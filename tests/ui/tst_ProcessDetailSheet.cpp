/*
 * Checks the ProcessDetailSheet dialog built from one ProcessLog and an agent name. The tests read
 * its field label list, find value labels, copy buttons and output blocks by object name, and
 * compare each copy button's clipboard text with what the row shows. They also check its size
 * floor and window modality, that Close and Escape both reject the dialog, and that a long stdout
 * scrolls inside a fixed-height block.
 */
#include "ui/panels/ProcessDetailSheet.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

class TestProcessDetailSheet : public QObject
{
    Q_OBJECT

private:
    // Builds a run with only an id, command, status and role, so the sheet shows just the
    // always-present fields.
    static ProcessLog bare()
    {
        ProcessLog log;
        log.id = QStringLiteral("L1");
        log.command = QStringLiteral("/usr/bin/codex");
        log.status = ProcessStatus::cancelled;
        log.role = QStringLiteral("reaction");
        // Stdout is set but holds an empty string, and with that the sheet shows no text block, as
        // checked below.
        log.stdoutPreview = QString();
        return log;
    }

    // Clicks the copy button named "copy <label>" and returns the clipboard text. The clipboard is
    // cleared first so that a stale value cannot make a check pass.
    static QString copied(QWidget *sheet, const QString &label)
    {
        QApplication::clipboard()->clear();
        sheet->findChild<QToolButton *>(QStringLiteral("copy ") + label)->click();
        return QApplication::clipboard()->text();
    }

private Q_SLOTS:
    void aBareRunShowsFourLines()
    {
        ProcessDetailSheet sheet(bare(), QStringLiteral("あかね"));
        // Arguments, exit code, duration and outputs are all absent in the bare run, so only these
        // four rows appear, with no output block.
        QCOMPARE(sheet.fieldLabels(), (QStringList {"Agent", "Status", "Role", "Command"}));
        QVERIFY(!sheet.findChild<QPlainTextEdit *>());
        QCOMPARE(
            sheet.findChild<QLabel *>(QStringLiteral("value Status"))->text(), QStringLiteral("cancelled"));
        QCOMPARE(copied(&sheet, QStringLiteral("Status")), QStringLiteral("cancelled"));
        QCOMPARE(copied(&sheet, QStringLiteral("Agent")), QStringLiteral("あかね"));
        QVERIFY(sheet.minimumWidth() >= 600 && sheet.minimumHeight() >= 400);
        QVERIFY(sheet.windowModality() == Qt::WindowModal);
    }

    void everyCopyButtonCopiesWhatItShows()
    {
        ProcessLog log = bare();
        // The copied arguments are joined with single spaces, so they read "exec --json" followed
        // by the last argument.
        log.args = {QStringLiteral("exec"), QStringLiteral("--json"), QStringLiteral("説明して")};
        log.exitCode = 137;
        // 61500 ms formats as "1m 1s", because the half second is dropped.
        log.executionMs = 61500;
        QStringList lines;
        // 200 short lines are enough to overflow the fixed output height, so a vertical scroll
        // range must appear.
        for (int i = 0; i < 200; ++i)
            lines << QStringLiteral("line %1").arg(i);
        log.stdoutPreview = lines.join(QLatin1Char('\n'));
        log.stderrPreview = QStringLiteral("killed");
        ProcessDetailSheet sheet(log, QStringLiteral("Aki"));
        sheet.show();
        QCOMPARE(sheet.fieldLabels(),
            (QStringList {"Agent", "Status", "Role", "Command", "Arguments", "Exit Code", "Duration"}));
        QCOMPARE(copied(&sheet, QStringLiteral("Command")), QStringLiteral("/usr/bin/codex"));
        QCOMPARE(copied(&sheet, QStringLiteral("Arguments")), QStringLiteral("exec --json 説明して"));
        QCOMPARE(copied(&sheet, QStringLiteral("Exit Code")), QStringLiteral("137"));
        QCOMPARE(copied(&sheet, QStringLiteral("Duration")), QStringLiteral("1m 1s"));
        QCOMPARE(copied(&sheet, QStringLiteral("Stdout")), *log.stdoutPreview);
        QCOMPARE(copied(&sheet, QStringLiteral("Stderr")), QStringLiteral("killed"));

        // A long output scrolls inside its 300 pixels; the whole text is there.
        auto *stdoutBlock = sheet.findChild<QPlainTextEdit *>(QStringLiteral("stdoutText"));
        // The block keeps the fixed height and scrolls, yet holds the whole text, not a cut
        // preview.
        QCOMPARE(stdoutBlock->height(), ProcessDetailSheet::kOutputHeight);
        QVERIFY(stdoutBlock->verticalScrollBar()->maximum() > 0);
        QCOMPARE(stdoutBlock->toPlainText(), *log.stdoutPreview);
        // A one-line stderr is shown shorter than the fixed stdout height.
        QVERIFY(sheet.findChild<QPlainTextEdit *>(QStringLiteral("stderrText"))->height()
            < ProcessDetailSheet::kOutputHeight);
    }

    void closeAndEscapeClose_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Close") << false;
        QTest::newRow("Escape") << true;
    }
    void closeAndEscapeClose()
    {
        QFETCH(bool, escape);
        QWidget window;
        window.show();
        // The window is the sheet's parent, which gives open() a window to be modal over.
        auto *sheet = new ProcessDetailSheet(bare(), QStringLiteral("Aki"), &window);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        if (escape)
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            sheet->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
        QVERIFY(!sheet->isVisible());
        // Both the Close button and Escape end the dialog as Rejected, not Accepted.
        QCOMPARE(sheet->result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(TestProcessDetailSheet)
#include "tst_ProcessDetailSheet.moc"
