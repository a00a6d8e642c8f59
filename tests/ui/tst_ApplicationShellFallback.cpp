#include "app/ColloquinApplication.h"
#include "storage/DatabaseManager.h"
#include "support/TempAppEnvironment.h"
#include "ui/shell/ApplicationShell.h"
#include "ui/shell/FirstLaunchSequence.h"
#include "ui/shell/MainWindow.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

// A start whose database file cannot be opened runs on a temporary in-memory one: the warning
// says so, and the first start's sheets, whose set-up would be lost at the quit, stay closed.
class TestApplicationShellFallback : public QObject
{
    Q_OBJECT

public:
    TestApplicationShellFallback(ColloquinApplication &app, const TempAppEnvironment &env)
        : m_app(app)
        , m_env(env)
    {
    }

private Q_SLOTS:
    void noFirstStartOnTheTemporaryDatabase()
    {
        // A file where the data folder belongs: the database cannot be made there.
        QFile blocker(m_env.appDataFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("falling back to in-memory")));
        m_app.openStorage();
        QVERIFY(m_app.storage().fallback());

        ApplicationShell shell(m_app);
        shell.show();
        bool framed = false; // after the work that the first frame let go, the first start's check
        shell.afterFirstFrame([&framed] { framed = true; });
        QTRY_VERIFY(framed);
        FirstLaunchSequence *sequence = shell.window().firstLaunch();
        QVERIFY(!sequence->isFirstLaunchSetup());
        QVERIFY(!sequence->openSheet());
        QVERIFY(shell.window().centralWidget()->isEnabled());
        QVERIFY(shell.window().storageWarning()->isVisible());
        const QString text = shell.window().storageWarning()->findChild<QLabel *>()->text();
        QVERIFY(text.contains(QStringLiteral("一時的なメモリ上のデータベース")));
        QVERIFY(text.contains(m_env.appDataFolder()));
    }

private:
    ColloquinApplication &m_app;
    const TempAppEnvironment &m_env;
};

int main(int argc, char *argv[])
{
    TempAppEnvironment env;
    ColloquinApplication app(argc, argv);
    TestApplicationShellFallback test(app, env);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ApplicationShellFallback.moc"
