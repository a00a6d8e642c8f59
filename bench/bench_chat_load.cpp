// Opening a large session in the chat view model, beside the repository read of the same
// session measured in the same run: from `loadMessages` to the message model's reset on the GUI
// thread, against `MessageRepository::fetchMessages`. Meanwhile a 1 ms timer on the GUI thread
// records the longest gap between its ticks: the longest stall the user would feel.
//
// Targets: the load within 1.5x its baseline (CPU time of the whole process: the view model
// reads on a worker), the longest stall within 16 ms (the GUI thread's own CPU time in the
// longest gap, beside the gap itself). The program exits with 1 when a target is missed.

#include "BenchMain.h"
#include "IdleChatServices.h"
#include "RatioReporter.h"
#include "ThreadCpuTime.h"
#include "app/ChatMessageListModel.h"
#include "app/ChatViewModel.h"
#include "common/Id.h"
#include "common/MemoryRelease.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

constexpr int kSessionMessages = 5000;
constexpr double kStallTargetMs = 16.0;

QString timeAt(int second)
{
    return QDateTime::fromSecsSinceEpoch(1767225600 + second / 2, QTimeZone::utc())
               .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + QLatin1Char('Z');
}

struct Fixture
{
    IdleChatServices chat;
    QString session;
    QString other;
};

// A session of 5,000 messages: user and agent turns, one in twenty a hidden routing or reaction
// message, reactions on half, an attachment on one in ten.
void fill(Fixture &f)
{
    f.chat.open();
    DatabaseManager &manager = *f.chat.manager;
    manager.db().transaction([&] {
        QStringList agents;
        for (int i = 0; i < 4; ++i) {
            Agent agent;
            agent.id = newId();
            agent.name = QStringLiteral("Agent %1").arg(i);
            agent.connector = QStringLiteral("claude");
            agent.createdAt = timeAt(i);
            manager.agents().insert(agent);
            agents.append(agent.id);
        }
        f.session = newId();
        f.other = newId();
        for (const QString &id : {f.session, f.other})
            manager.db().execute(QStringLiteral("INSERT INTO sessions (id, title) VALUES (?, ?)"),
                {SQLiteValue::text(id), SQLiteValue::text(QStringLiteral("bench"))});
        for (int i = 0; i < kSessionMessages; ++i) {
            Message message;
            message.id = newId();
            message.sessionId = f.session;
            const bool fromAgent = i % 2 == 1;
            message.role = fromAgent ? MessageRole::Agent : MessageRole::User;
            if (i % 20 == 3)
                message.role = MessageRole::FacilitatorInternal;
            if (i % 20 == 7)
                message.role = MessageRole::Reaction;
            if (fromAgent)
                message.agentId = agents.at(i % agents.size());
            message.content = i % 40 == 5
                ? QStringLiteral("{\"action\": \"discuss\", \"assignees\": [\"a\"]}")
                : QStringLiteral("message %1 about the design review and what comes next in it").arg(i);
            message.createdAt = timeAt(i);
            manager.messages().insert(message);
            if (i % 2 == 0)
                manager.reactions().upsert(
                    {newId(), message.id, agents.at(0), QStringLiteral("\U0001F44D"), timeAt(i + 1)});
            if (i % 10 == 0) {
                MessageAttachment attachment;
                attachment.id = newId();
                attachment.messageId = message.id;
                attachment.fileName = QStringLiteral("diagram-%1.png").arg(i);
                attachment.filePath = f.chat.dir.filePath(attachment.id + QStringLiteral(".png"));
                attachment.mimeType = QStringLiteral("image/png");
                attachment.fileSize = 100000 + i;
                attachment.createdAt = message.createdAt;
                manager.attachments().insert(attachment);
            }
        }
        // The other session holds one message, so switching to it starts no greeting.
        Message message;
        message.id = newId();
        message.sessionId = f.other;
        message.content = QStringLiteral("hello");
        message.createdAt = timeAt(0);
        manager.messages().insert(message);
    });
    manager.db().execute(QStringLiteral("ANALYZE"));
}

Fixture &fixture()
{
    static Fixture *f = [] {
        auto *made = new Fixture;
        fill(*made);
        return made;
    }();
    return *f;
}

void loadBaseline(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        releaseFreedMemory();
        state.ResumeTiming();
        const QList<Message> messages = f.chat.manager->messages().fetchMessages(f.session);
        benchmark::DoNotOptimize(messages.size());
    }
}

// Runs the event loop until the view model has replaced its list.
void waitForLoad(ChatViewModel &vm)
{
    while (vm.isReadingMessages())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void loadViewModel(benchmark::State &state)
{
    Fixture &f = fixture();
    const ChatServices services = f.chat.services();
    ChatViewModel vm(services);

    QElapsedTimer sinceTick;
    double longestGapMs = 0;
    // The GUI thread's own CPU time between two ticks: the part of a gap that is our work rather
    // than the scheduler's delay on a busy machine.
    double lastCpuMs = threadCpuMs();
    double longestBusyMs = 0;
    QTimer ticker;
    ticker.setInterval(1);
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGapMs = std::max(longestGapMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
        const double cpu = threadCpuMs();
        longestBusyMs = std::max(longestBusyMs, cpu - lastCpuMs);
        lastCpuMs = cpu;
    });
    ticker.start();

    double worstStall = 0;
    double worstBusy = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vm.loadMessages(f.other);
        waitForLoad(vm);
        // Both loads start from memory given back to the system, as the application leaves it
        // after a load: whether the last one's pages were kept would otherwise decide a good
        // part of the time.
        releaseFreedMemory();
        sinceTick.restart();
        longestGapMs = 0;
        lastCpuMs = threadCpuMs();
        longestBusyMs = 0;
        state.ResumeTiming();

        vm.loadMessages(f.session);
        waitForLoad(vm);

        state.PauseTiming();
        // The last stretch since the final tick counts too.
        worstStall = std::max({worstStall, longestGapMs, sinceTick.nsecsElapsed() / 1e6});
        worstBusy = std::max({worstBusy, longestBusyMs, threadCpuMs() - lastCpuMs});
        benchmark::DoNotOptimize(vm.messageModel()->rowCount());
        state.ResumeTiming();
    }
    state.counters["max_stall_ms"] = worstStall;
    state.counters["max_busy_ms"] = worstBusy;
    state.counters["rows"] = vm.messageModel()->rowCount();
}

} // namespace

BENCHMARK(loadBaseline)
    ->Name("chat_load/baseline")
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(loadViewModel)
    ->Name("chat_load/view_model")
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!BenchMain::initialize(argc, argv))
        return 1;
    fixture();
    RatioReporter reporter(
        {{"open a session of 5,000 messages", "chat_load/view_model", "chat_load/baseline", 1.5}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printRatios();
    BenchReport &report = reporter.report();
    if (reporter.counter("chat_load/view_model", "max_stall_ms") >= 0)
        report.atMost("longest GUI-thread stall",
            {reporter.counter("chat_load/view_model", "max_busy_ms"),
                reporter.counter("chat_load/view_model", "max_stall_ms")},
            kStallTargetMs, "ms");
    return report.allMet() ? 0 : 1;
}
