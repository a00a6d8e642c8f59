// Start-up as the user sees it, beside a floor measured in the same run: the application
// (`colloquin`) over a data folder of 50 sessions of 200 messages, against startup_baseline_window,
// a Qt Widgets window of the same size showing one Japanese label. Both run on an X server
// (Xvfb) and a D-Bus session bus of their own, started here, each with a fresh runtime folder.
//
// - first frame: from just before the program is started to the end of its first expose
//   (wall), and the CPU time its GUI thread spent until then, dynamic loading included (CPU);
//   10 pairs, alternated, medians;
// - memory: the resident set 3 s after the first frame, 3 runs each, medians; for the
//   application also with a session of 5,000 messages opened at start (`--open-session`).
//
// Targets: the first frame within 1.25x the floor; memory at most 40 MB above the floor's, with
// and without the open chat. The program exits with 1 when one is missed.
//
// For scale, without a target: two more floors, startup_baseline_window --content, the same
// window showing the first frame's texts, in the same fonts, in plain Qt widgets, and
// startup_baseline_window --fonts, the first floor with every font of the first frame loaded;
// and the application's first start, over a data folder without data (each round runs the five
// programs, their order rotated).
//
// --pairs=N changes the number of timed pairs; --benchmark_filter=REGEX skips the program
// unless REGEX matches "startup"; --make-data=FOLDER only fills FOLDER/sessions and
// FOLDER/large (XDG_DATA_HOME folders) for a look at the application by hand.

#include "BenchReport.h"
#include "BenchTexts.h"
#include "common/Id.h"
#include "storage/ConnectorRepository.h"
#include "storage/DatabaseManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <time.h>
#include <vector>

namespace {

constexpr int kSessions = 50;
constexpr int kMessagesPerSession = 200;
constexpr int kLargeSessionMessages = 5000;
constexpr int kMemoryRuns = 3;
constexpr int kSettleMs = 3000;
constexpr int kFirstFrameTimeoutMs = 60000;
constexpr double kFirstFrameTarget = 1.25;
constexpr double kExtraMemoryTargetMb = 40;
const QString kLargeSession = QStringLiteral("BENCH-LARGE-SESSION");

double monotonicMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// ---------------------------------------------------------------------------------------------
// Data folders

void addSession(DatabaseManager &manager, const QString &id, const QString &title, int messages,
    const QStringList &agents, int secondsOffset)
{
    SQLiteDatabase &db = manager.db();
    db.execute(QStringLiteral("INSERT INTO sessions (id, title, description, created_at, updated_at) "
                              "VALUES (?, ?, ?, ?, ?)"),
        {SQLiteValue::text(id), SQLiteValue::text(title), SQLiteValue::text(QStringLiteral("設計の見直し")),
            SQLiteValue::text(BenchTexts::timeAt(secondsOffset)),
            SQLiteValue::text(BenchTexts::timeAt(secondsOffset + messages))});
    for (const QString &agent : agents)
        manager.sessions().addAgent(id, agent);
    for (int i = 0; i < messages; ++i) {
        Message message;
        message.id = newId();
        message.sessionId = id;
        const bool fromAgent = i % 2 == 1;
        message.role = fromAgent ? MessageRole::Agent : MessageRole::User;
        if (fromAgent)
            message.agentId = agents.at((i / 2) % agents.size());
        message.content = BenchTexts::mixedContent(i);
        message.createdAt = BenchTexts::timeAt(secondsOffset + i);
        manager.messages().insert(message);
        if (i % 5 == 0)
            manager.reactions().upsert({newId(), message.id, agents.at(0), QStringLiteral("\U0001F44D"),
                BenchTexts::timeAt(secondsOffset + i + 1)});
    }
}

// `dataHome` holds ColloquinAI/Colloquin.db with kSessions sessions (and, when `large`, one of
// 5,000 messages more); onboarding and the tutorial are done, so no first-start sheet opens.
void fillDataHome(const QString &dataHome, bool large)
{
    const QString folder = dataHome + QStringLiteral("/ColloquinAI");
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot make the data folder");
    auto manager = DatabaseManager::openOnDisk(folder + QStringLiteral("/Colloquin.db"));
    manager->db().transaction([&] {
        // The agents' connector was detected on an earlier start, so this one detects nothing.
        Connector claude;
        claude.command = QStringLiteral("claude");
        claude.path = QStringLiteral("/usr/local/bin/claude");
        claude.version = QStringLiteral("2.1.0");
        claude.adapterType = AdapterType::claude;
        claude.detectedAt = BenchTexts::timeAt(0);
        manager->connectors().upsert(claude);
        QStringList agents;
        for (const QString &name :
            {QStringLiteral("Critic"), QStringLiteral("Writer"), QStringLiteral("設計士")}) {
            Agent agent;
            agent.id = newId();
            agent.name = name;
            agent.connector = QStringLiteral("claude");
            agent.createdAt = BenchTexts::timeAt(0);
            manager->agents().insert(agent);
            agents.append(agent.id);
        }
        for (int s = 0; s < kSessions; ++s)
            addSession(*manager, newId(), QStringLiteral("設計レビュー %1").arg(s + 1), kMessagesPerSession,
                agents, s * 1000);
        if (large)
            addSession(*manager, kLargeSession, QStringLiteral("長い議論"), kLargeSessionMessages, agents, 0);
        manager->settings().set(QStringLiteral("onboarding.completed"), QStringLiteral("true"));
        manager->settings().set(QStringLiteral("tutorial.completed"), QStringLiteral("true"));
    });
}

// ---------------------------------------------------------------------------------------------
// The display and the bus

class Environment
{
public:
    ~Environment()
    {
        for (QProcess *process : {&m_bus, &m_xvfb}) {
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
            process->waitForFinished(3000);
        }
    }

    // An X server on a free display (the offscreen platform when Xvfb is missing) and a bus.
    void start()
    {
        if (!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            for (int display = 180 + int(QCoreApplication::applicationPid() % 60); display < 300; ++display) {
                if (startXvfb(display))
                    break;
            }
        }
        if (m_display.isEmpty())
            std::printf("Xvfb is missing or found no free display: the programs draw offscreen\n");
        if (!QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
            if (m_bus.waitForReadyRead(10000))
                m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
        }
    }

    QProcessEnvironment environment(const QString &dataHome, const QString &runtime) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"WAYLAND_DISPLAY", "QT_LOGGING_RULES", "SESSION_MANAGER"})
            env.remove(QString::fromLatin1(name));
        if (m_display.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), m_display);
        }
        if (m_busAddress.isEmpty())
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        else
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("COLLOQUIN_FIRST_FRAME_REPORT"), QStringLiteral("1"));
        return env;
    }

private:
    bool startXvfb(int display)
    {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
        if (QFileInfo::exists(socket) || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
            return false;
        m_xvfb.setProcessChannelMode(QProcess::MergedChannels);
        m_xvfb.setStandardOutputFile(QProcess::nullDevice());
        // -noreset: by default the server starts over when its last client leaves, which is
        // after every launch here, and refuses the next one while it does.
        m_xvfb.start(QStringLiteral("Xvfb"),
            {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                QStringLiteral("-noreset")});
        if (!m_xvfb.waitForStarted(5000))
            return false;
        for (int waited = 0; waited < 10000; waited += 20) {
            if (QFileInfo::exists(socket)) {
                m_display = QStringLiteral(":%1").arg(display);
                return true;
            }
            if (m_xvfb.waitForFinished(20))
                return false; // the display was taken after all
        }
        m_xvfb.kill();
        m_xvfb.waitForFinished(3000);
        return false;
    }

    QProcess m_xvfb;
    QProcess m_bus;
    QString m_display;
    QString m_busAddress;
};

// ---------------------------------------------------------------------------------------------
// One start

struct Launch
{
    double wallMs = -1;
    double guiCpuMs = -1;
    double processCpuMs = -1;
    double residentMb = -1;
};

double residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression rss(
        QStringLiteral("^VmRSS:\\s+(\\d+) kB"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = rss.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() * 1024 / 1e6 : -1;
}

// Starts `program`, waits for its first frame and, when `settle`, 3 s more for its memory; then
// ends it. Throws when it shows no frame.
Launch launch(const Environment &environment, const QString &program, const QStringList &arguments,
    const QString &dataHome, bool settle)
{
    QTemporaryDir runtime; // private (0700), as a runtime folder must be
    if (!runtime.isValid())
        throw std::runtime_error("no temporary folder");
    QProcess process;
    process.setProcessEnvironment(environment.environment(dataHome, runtime.path()));
    process.setStandardErrorFile(runtime.filePath(QStringLiteral("stderr.txt")));
    const double started = monotonicMs();
    process.start(program, arguments);
    QByteArray line;
    const double deadline = started + kFirstFrameTimeoutMs;
    while (!line.startsWith("first-frame")) {
        if (!process.canReadLine() && !process.waitForReadyRead(int(std::max(1.0, deadline - monotonicMs()))))
            break;
        while (process.canReadLine() && !line.startsWith("first-frame"))
            line = process.readLine();
    }
    Launch result;
    static const QRegularExpression fields(
        QStringLiteral("monotonic_ns=(\\d+) gui_cpu_ns=(\\d+) process_cpu_ns=(\\d+)"));
    const QRegularExpressionMatch match = fields.match(QString::fromLatin1(line));
    if (match.hasMatch()) {
        result.wallMs = match.captured(1).toDouble() / 1e6 - started;
        result.guiCpuMs = match.captured(2).toDouble() / 1e6;
        result.processCpuMs = match.captured(3).toDouble() / 1e6;
        if (settle) {
            QThread::msleep(kSettleMs);
            result.residentMb = residentMb(process.processId());
        }
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(3000);
    }
    QFile errors(runtime.filePath(QStringLiteral("stderr.txt")));
    const QByteArray errorText = errors.open(QIODevice::ReadOnly) ? errors.readAll() : QByteArray();
    if (!match.hasMatch() || (settle && result.residentMb < 0)) {
        std::fprintf(stderr, "%s\nexit status %d, code %d, %s, %.0f ms after the start\n",
            errorText.right(4000).constData(), int(process.exitStatus()), process.exitCode(),
            qPrintable(process.errorString()), monotonicMs() - started);
        throw std::runtime_error("no first frame from " + program.toStdString());
    }
    if (errorText.contains("No session with the id"))
        throw std::runtime_error("the application did not open the session it was asked for");
    return result;
}

// The value of "--name=value", if given.
std::optional<QString> option(int argc, char **argv, const QString &name)
{
    const QString prefix = QStringLiteral("--") + name + QLatin1Char('=');
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(prefix))
            return argument.mid(prefix.size());
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("colloquin.*=false"));
    const std::optional<QString> filter = option(argc, argv, QStringLiteral("benchmark_filter"));
    if (filter && !QRegularExpression(*filter).match(QStringLiteral("startup")).hasMatch())
        return 0;
    const int pairs
        = std::max(1, option(argc, argv, QStringLiteral("pairs")).value_or(QStringLiteral("10")).toInt());
    const QString colloquin = QStringLiteral(COLLOQUIN_APP_PATH);
    const QString baseline = QStringLiteral(STARTUP_BASELINE_PATH);

    try {
        QTemporaryDir root;
        if (!root.isValid())
            throw std::runtime_error("no temporary folder");
        const std::optional<QString> madeHere = option(argc, argv, QStringLiteral("make-data"));
        const QString folder = madeHere.value_or(root.path());
        const QString sessionsHome = folder + QStringLiteral("/sessions");
        const QString largeHome = folder + QStringLiteral("/large");
        fillDataHome(sessionsHome, false);
        fillDataHome(largeHome, true);
        if (madeHere) {
            std::printf("made %s and %s; the large session's id is %s\n", qPrintable(sessionsHome),
                qPrintable(largeHome), qPrintable(kLargeSession));
            return 0;
        }
        Environment environment;
        environment.start();

        // A first start: no data yet (the untimed start below makes the database file; no
        // session is ever made, so every start is a first one, with its connector sheet).
        const QString emptyHome = folder + QStringLiteral("/empty");
        // The application and the floors, each run once per round.
        struct Program
        {
            QString path;
            QStringList arguments;
            QString dataHome;
            const char *heading;
            std::vector<double> wall, cpu, processCpu;
        };
        Program programs[] = {
            {colloquin, {}, sessionsHome, "application", {}, {}, {}},
            {baseline, {}, sessionsHome, "floor", {}, {}, {}},
            {baseline, {QStringLiteral("--content")}, sessionsHome, "same content", {}, {}, {}},
            {baseline, {QStringLiteral("--fonts")}, sessionsHome, "floor, its fonts", {}, {}, {}},
            {colloquin, {}, emptyHome, "first start", {}, {}, {}},
        };
        constexpr int kPrograms = int(std::size(programs));
        Program &application = programs[0], &floor = programs[1], &content = programs[2], &fonts = programs[3],
                &firstStart = programs[4];

        // One start of each first, untimed: the file system caches fill.
        for (const Program &program : programs)
            launch(environment, program.path, program.arguments, program.dataHome, false);

        std::printf("GUI CPU / wall, ms\n%-6s", "round");
        for (const Program &program : programs)
            std::printf(" %-22s", program.heading);
        std::printf("\n");
        for (int pair = 0; pair < pairs; ++pair) {
            // Rotated: no program always runs right after the same other.
            for (int step = 0; step < kPrograms; ++step) {
                Program &program = programs[(pair + step) % kPrograms];
                const Launch run = launch(environment, program.path, program.arguments, program.dataHome, false);
                program.wall.push_back(run.wallMs);
                program.cpu.push_back(run.guiCpuMs);
                program.processCpu.push_back(run.processCpuMs);
            }
            std::printf("%-6d", pair + 1);
            for (const Program &program : programs)
                std::printf(" %8.1f / %-11.1f", program.cpu.back(), program.wall.back());
            std::printf("\n");
        }

        std::vector<double> appMemory, baseMemory, largeMemory;
        for (int run = 0; run < kMemoryRuns; ++run) {
            baseMemory.push_back(launch(environment, baseline, {}, sessionsHome, true).residentMb);
            appMemory.push_back(launch(environment, colloquin, {}, sessionsHome, true).residentMb);
            largeMemory.push_back(launch(
                environment, colloquin, {QStringLiteral("--open-session"), kLargeSession}, largeHome, true)
                                      .residentMb);
        }

        BenchReport report;
        const auto cpuAndWall = [](const Program &program) {
            return Timing {median(program.cpu), median(program.wall)};
        };
        report.ratio("first frame, 50 sessions (GUI thread)", cpuAndWall(application), cpuAndWall(floor),
            kFirstFrameTarget, "ms");
        report.info("  CPU of all threads until then", {median(application.processCpu), -1}, "ms");
        report.info("  the floor's, all threads", {median(floor.processCpu), -1}, "ms");
        report.ratio("  against the same content in plain Qt", cpuAndWall(application), cpuAndWall(content), 0, "ms");
        report.ratio("  that content against the floor", cpuAndWall(content), cpuAndWall(floor), 0, "ms");
        report.ratio("  the floor with the first frame's fonts", cpuAndWall(fonts), cpuAndWall(floor), 0, "ms");
        report.ratio("  a first start (no data) against the floor", cpuAndWall(firstStart), cpuAndWall(floor), 0, "ms");
        report.extraAtMost("resident memory, 50 sessions listed", median(appMemory), median(baseMemory),
            kExtraMemoryTargetMb, "MB");
        report.extraAtMost("resident memory, a 5,000-message chat open", median(largeMemory),
            median(baseMemory), kExtraMemoryTargetMb, "MB");
        return report.allMet() ? 0 : 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_startup: %s\n", error.what());
        return 1;
    }
}
