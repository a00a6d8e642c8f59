#include "common/Text.h"
#include "ui/chat/WorkspaceFileExplanation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

const QString kRequest = QStringLiteral("ワークスペースファイル「%"
                                        "1」の内容を説明してください。このファイルが会話の中でどのような経緯"
                                        "で作成されたかも含めて要約してください。");

QString withExcerpt(const QString &name, const QString &text)
{
    return kRequest.arg(name) + QStringLiteral("\n\n--- ") + name + QStringLiteral(" ---\n") + text
        + QStringLiteral("\n--- end of ") + name + QStringLiteral(" ---");
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestWorkspaceFileExplanation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // How the file at the path turns into the message; `kind` says what the test puts there.
    void prompt_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("sent"); // the excerpt; "-" for the bare request

        const QString a30k(30000, u'a');
        QTest::newRow("short Japanese text whole")
            << "file" << QStringLiteral("設計メモ\n- 決定事項").toUtf8()
            << QStringLiteral("設計メモ\n- 決定事項");
        QTest::newRow("empty file keeps the markers") << "file" << QByteArray() << QString();
        QTest::newRow("50,000 characters keep the first 30,000") << "file" << QByteArray(50000, 'a') << a30k;
        // Clusters count as one: "e" + combining acute is one character of two code points.
        QTest::newRow("clusters counted as characters")
            << "file" << QStringLiteral("e\u0301").repeated(30001).toUtf8()
            << QStringLiteral("e\u0301").repeated(30000);
        // 1 + 40,000 × 3 bytes: the limit cuts the last "あ" after two of its bytes.
        QTest::newRow("too long: a cut sequence at the limit is dropped")
            << "file" << (QByteArray("x") + QStringLiteral("あ").repeated(40000).toUtf8())
            << (QStringLiteral("x") + QStringLiteral("あ").repeated(29999));
        QTest::newRow("not UTF-8") << "file" << QByteArray("valid start \xff\xfe end") << "-";
        QTest::newRow("incomplete sequence at the end of a short file")
            << "file" << QByteArray("abc\xe3\x81") << "-";
        QByteArray badTail(kBadTailSize, 'a');
        badTail[WorkspaceFileExplanation::kMaxBytes - 1] = '\xff';
        QTest::newRow("too long with a bad byte at the limit") << "file" << badTail << "-";
        QTest::newRow("symbolic link to a file") << "symlink" << QByteArray("linked text") << "linked text";
        QTest::newRow("folder") << "folder" << QByteArray() << "-";
        QTest::newRow("named pipe") << "fifo" << QByteArray() << "-";
        QTest::newRow("missing file") << "missing" << QByteArray() << "-";
    }
    void prompt()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, sent);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString name = QStringLiteral("ノート.md");
        const QString path = dir.filePath(name);
        if (kind == QLatin1String("file")) {
            write(path, bytes);
        } else if (kind == QLatin1String("symlink")) {
            write(dir.filePath(QStringLiteral("target.txt")), bytes);
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("target.txt")), path));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkdir(name));
        } else if (kind == QLatin1String("fifo")) {
            // Reading a pipe nobody writes to would never end.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }

        const QString expected = sent == QLatin1String("-") ? kRequest.arg(name) : withExcerpt(name, sent);
        const QString actual = WorkspaceFileExplanation::prompt(path);
        QCOMPARE(actual.size(), expected.size());
        QCOMPARE(actual, expected);
    }

    // A character that the read limit may have cut is not sent in part: a thumb read to the limit
    // could go on with its skin tone.
    void aClusterCutByTheLimitIsDropped()
    {
        const QByteArray toned = QStringLiteral("👍🏽").toUtf8(); // one character of 8 bytes
        const QByteArray whole = toned.repeated(14999) + QByteArray("abcd");
        const QByteArray bytes = whole + QStringLiteral("👍").toUtf8();
        QCOMPARE(bytes.size(), WorkspaceFileExplanation::kMaxBytes);
        QCOMPARE(WorkspaceFileExplanation::excerpt(bytes, true), QString::fromUtf8(whole));
        // The same bytes that end with the file are sent whole.
        QCOMPARE(WorkspaceFileExplanation::excerpt(bytes, false), QString::fromUtf8(bytes));
    }

private:
    static constexpr qsizetype kBadTailSize = WorkspaceFileExplanation::kMaxBytes + 10;
};

QTEST_GUILESS_MAIN(TestWorkspaceFileExplanation)
#include "tst_WorkspaceFileExplanation.moc"
