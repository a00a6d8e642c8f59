#include "app/AppViewModel.h"
#include "app/ColloquinApplication.h"
#include "common/Detach.h"
#include "common/Logging.h"
#include "connectors/ProcessManager.h"
#include "platform/AppPaths.h"
#include "storage/DatabaseManager.h"
#include "support/ProcessProbe.h"
#include "support/TempAppEnvironment.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <future>

Q_DECLARE_METATYPE(SingleInstance::Message)
Q_DECLARE_METATYPE(std::optional<QString>)
COLLOQUIN_LOG(lcTest, "Test")

namespace {

QCoro::Task<> runTool(QString pidFile)
{
    const QString script
        = QString(QStringLiteral("echo $$ > '") + pidFile + QStringLiteral("'; exec /bin/sleep 60"));
    QStringList arguments;
    arguments << QStringLiteral("-c") << script;
    co_await ProcessManager::shared().spawn(
        QStringLiteral("test-run"), QStringLiteral("/bin/sh"), arguments, std::nullopt, std::nullopt, {}, {});
}

} // namespace

// One application object per process: the launch steps run in order, then a SIGTERM quits
// through the event loop and the quit handler leaves no child process behind.
class TestColloquinApplication : public QObject
{
    Q_OBJECT

public:
    TestColloquinApplication(ColloquinApplication &app, TempAppEnvironment &env)
        : m_app(app)
        , m_env(env)
    {
    }

private Q_SLOTS:
    void requestedSession_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("none") << QStringList {QStringLiteral("colloquin://open")} << std::optional<QString>();
        QTest::newRow("separate value") << QStringList {QStringLiteral("--open-session"),
            QStringLiteral("S1")} << std::optional<QString>(QStringLiteral("S1"));
        QTest::newRow("joined value, among others") << QStringList {QStringLiteral("x"),
            QStringLiteral("--open-session=S2")} << std::optional<QString>(QStringLiteral("S2"));
        QTest::newRow("option without a value")
            << QStringList {QStringLiteral("--open-session")} << std::optional<QString>();
    }
    void requestedSession()
    {
        QFETCH(QStringList, arguments);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(ColloquinApplication::requestedSession(arguments), expected);
    }

    void launchThenQuitBySignal()
    {
        TempAppEnvironment &env = m_env;
        qRegisterMetaType<SingleInstance::Message>();

        // 1. The single-instance check, before any storage exists.
        QVERIFY(!m_app.claimSingleInstance());
        QVERIFY(!QFileInfo::exists(AppPaths::databaseFile()));
        QSignalSpy activation(&m_app, &ColloquinApplication::activationRequested);
        auto second = std::async(std::launch::async, [folder = SingleInstance::defaultFolder()] {
            SingleInstance other(folder);
            return other.claim({{"colloquin://open"}, "token"});
        });
        while (second.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            QTest::qWait(10);
        QCOMPARE(second.get(), SingleInstance::Outcome::HandedOver);
        QTRY_COMPARE(activation.count(), 1);

        // 2. Storage, the view model, then the language hook.
        bool viewModelBeforeLanguage = false;
        m_app.setLanguageHook([&] { viewModelBeforeLanguage = m_app.appViewModel().settings().size() > 0; });
        // The caller's own preparations run on its thread while storage opens.
        bool meanwhileOnTheCallersThread = false;
        m_app.openStorage([&] { meanwhileOnTheCallersThread = QThread::currentThread() == m_app.thread(); });
        QVERIFY(meanwhileOnTheCallersThread);
        QVERIFY(viewModelBeforeLanguage);
        QVERIFY(QFileInfo::exists(AppPaths::databaseFile()));
        m_app.startLaunchTasks();

        // A tool running when the signal comes.
        const QString pidFile = env.root() + "/child.pid";
        detach(runTool(pidFile), lcTest(), QStringLiteral("test run"));
        QTRY_VERIFY(!ProcessProbe::readPids(pidFile).isEmpty());
        const qint64 child = ProcessProbe::readPids(pidFile).first();
        // Polled: under heavy parallel load a single read once reported the fresh child as gone.
        QTRY_VERIFY(ProcessProbe::processAlive(child));

        bool quitHandlerRan = false;
        connect(&m_app, &QCoreApplication::aboutToQuit, this, [&] { quitHandlerRan = true; });
        QTimer::singleShot(0, this, [] { ::raise(SIGTERM); });
        QTimer::singleShot(10000, &m_app, [] { QCoreApplication::exit(3); }); // guard
        QCOMPARE(m_app.exec(), 0);
        QVERIFY(quitHandlerRan);
        QTRY_VERIFY(!ProcessProbe::processAlive(child));
    }

private:
    ColloquinApplication &m_app;
    TempAppEnvironment &m_env;
};

int main(int argc, char *argv[])
{
    // The folders outlive the application object, whose instance lock lives in them.
    TempAppEnvironment env;
    ColloquinApplication app(argc, argv);
    TestColloquinApplication test(app, env);
    // The test raises SIGTERM itself: QtTest's crash handler must not take it.
    QStringList arguments = app.arguments();
    arguments.append(QStringLiteral("-nocrashhandler"));
    return QTest::qExec(&test, arguments);
}

#include "tst_ColloquinApplication.moc"
