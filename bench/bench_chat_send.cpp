// One send round in a long conversation against the same round in a short one, in the same run:
// the real chat view model and message list (offscreen, 800 px wide) over a real database, with
// a scripted engine that stores and reports what the orchestrator would (the user's message, a
// thinking agent, its reply). A round runs from the send to the end of its safety net with the
// list placed. Also a width change of one pixel of the list in both sessions.
//
// Times are the GUI thread's own CPU time (the machine is shared), wall time beside it. Every
// event the GUI thread handles is one slice; the longest one is reported too.
//
// Targets: the 8,000-message round within 1.2x the 500-message round; no GUI-thread slice of a
// send over 8 ms (the width changes' longest slice is printed beside it); the one-pixel width change at 8,000 messages within 1.2x the same at 500. The program
// exits with 1 when one is missed.

#include "BenchMain.h"
#include "BenchTexts.h"
#include "IdleChatServices.h"
#include "ThreadCpuTime.h"
#include "app/ChatMessageListModel.h"
#include "app/ChatViewModel.h"
#include "common/Id.h"
#include "common/TimeFormat.h"
#include "ui/chat/MessageListView.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThreadPool>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

constexpr int kShort = 500;
constexpr int kLong = 8000;
constexpr double kRoundTarget = 1.2;
constexpr double kSliceTargetMs = 8.0;
constexpr double kWidthTarget = 1.2;

// The GUI thread's slices: the CPU time of every event it handles from the event loop.
class SlicedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        const double start = threadCpuMs();
        const QEvent::Type type = event->type();
        const QByteArray receiverClass = receiver->metaObject()->className();
        const bool handled = QApplication::notify(receiver, event);
        const double slice = threadCpuMs() - start;
        if (slice > longestSliceMs) {
            longestSliceMs = slice;
            longestSliceWhat = receiverClass + ' ' + QByteArray::number(int(type));
        }
        --m_depth;
        return handled;
    }

    double longestSliceMs = 0;
    QByteArray longestSliceWhat; // receiver class and event type of the longest slice

private:
    int m_depth = 0;
};

SlicedApplication *application()
{
    return static_cast<SlicedApplication *>(QCoreApplication::instance());
}

// The longest slice of every measured iteration of all runs, and what it was.
struct LongestSlice
{
    double ms = 0;
    QByteArray what;
    void take(const SlicedApplication &app)
    {
        if (app.longestSliceMs > ms) {
            ms = app.longestSliceMs;
            what = app.longestSliceWhat;
        }
    }
};
// Of the send rounds: what the slice target is about.
LongestSlice &longestSlice()
{
    static LongestSlice slice;
    return slice;
}
// Of the width changes: printed beside it, with no target of its own.
LongestSlice &widthChangeSlice()
{
    static LongestSlice slice;
    return slice;
}

// What the orchestrator does for one user message with one routed agent: store and report the
// user's message, frame the agent's turn with the thinking callbacks, store and report its reply
// on a later turn of the event loop, as after an awaited reply. Called back on the GUI thread.
class ScriptedEngine final : public IdleEngine
{
public:
    explicit ScriptedEngine(DatabaseManager &storage)
        : m_storage(storage)
    {
    }

    QString agentId;

    QCoro::Task<UserTurnOutcome> processUserMessage(
        QString sessionId, QString content, QStringList, ChatCallbacks callbacks) override
    {
        Message user;
        user.id = newId();
        user.sessionId = sessionId;
        user.role = MessageRole::User;
        user.content = content;
        user.createdAt = TimeFormat::nowIso();
        m_storage.messages().insert(user);
        callbacks.onMessage(user);
        callbacks.onThinkingStarted(agentId);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        Message reply;
        reply.id = newId();
        reply.sessionId = sessionId;
        reply.role = MessageRole::Agent;
        reply.agentId = agentId;
        reply.content = BenchTexts::mixedContent(++m_replies);
        reply.createdAt = TimeFormat::nowIso();
        m_storage.messages().insert(reply);
        callbacks.onMessage(reply);
        callbacks.onThinkingEnded(agentId);
        co_return UserTurnOutcome();
    }
private:
    DatabaseManager &m_storage;
    int m_replies = 0;
};

// One session shown in its own chat view model and list.
struct Screen
{
    Session session;
    std::unique_ptr<ChatViewModel> chat;
    std::unique_ptr<MessageListView> list;
};

struct Fixture
{
    IdleChatServices services;
    std::unique_ptr<ScriptedEngine> engine;
    Screen shortScreen;
    Screen longScreen;
};

// Every pending event, deferred deletions of retired rows included, as the event loop would.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void fillSession(DatabaseManager &manager, Session &session, const QString &title, int count)
{
    session.id = newId();
    session.title = title;
    Agent agent;
    agent.id = newId();
    agent.name = QStringLiteral("Critic");
    agent.connector = QStringLiteral("claude");
    agent.createdAt = BenchTexts::timeAt(0);
    manager.agents().insert(agent);
    session.agents.append(agent);
    manager.sessions().create(session, {agent.id}, std::nullopt, {});
    for (int i = 0; i < count; ++i) {
        Message message;
        message.id = newId();
        message.sessionId = session.id;
        const bool fromAgent = i % 2 == 1;
        message.role = fromAgent ? MessageRole::Agent : MessageRole::User;
        if (fromAgent)
            message.agentId = agent.id;
        message.content = BenchTexts::mixedContent(i);
        message.createdAt = BenchTexts::timeAt(i);
        manager.messages().insert(message);
        if (i % 5 == 0)
            manager.reactions().upsert({newId(), message.id, agent.id, QStringLiteral("\U0001F44D"), BenchTexts::timeAt(i + 1)});
    }
}

void open(Fixture &f, Screen &screen)
{
    ChatServices services = f.services.services();
    services.engine = f.engine.get();
    screen.chat = std::make_unique<ChatViewModel>(services);
    screen.chat->loadMessages(screen.session.id);
    while (screen.chat->isReadingMessages())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    screen.list = std::make_unique<MessageListView>(*screen.chat, ChatEnvironment {});
    screen.list->setSession(screen.session);
    screen.list->resize(800, 700);
    screen.list->show();
    settle();
    if (!screen.list->isAtBottom())
        throw std::runtime_error("the list did not open at its end");
}

void sendRound(Fixture &f, Screen &screen, bool *done);

// One round and one width change before anything is timed: the first use of the fonts (the
// CJK fallback among them) and of the row parts costs once per process, not per round.
void warmUp(Fixture &f, Screen &screen)
{
    bool done = false;
    sendRound(f, screen, &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    screen.list->resize(screen.list->width() + 1, screen.list->height());
    settle();
    screen.list->resize(screen.list->width() - 1, screen.list->height());
    settle();
}

Fixture &fixture()
{
    static Fixture *f = [] {
        auto *made = new Fixture;
        made->services.open();
        DatabaseManager &manager = *made->services.manager;
        made->engine = std::make_unique<ScriptedEngine>(manager);
        manager.db().transaction([&] {
            fillSession(manager, made->shortScreen.session, QStringLiteral("short"), kShort);
            fillSession(manager, made->longScreen.session, QStringLiteral("long"), kLong);
        });
        open(*made, made->shortScreen);
        open(*made, made->longScreen);
        warmUp(*made, made->shortScreen);
        warmUp(*made, made->longScreen);
        return made;
    }();
    return *f;
}

Screen &screenOf(const benchmark::State &state)
{
    return state.range(0) == kLong ? fixture().longScreen : fixture().shortScreen;
}

QCoro::Task<> awaitRound(QCoro::Task<> send, bool *done)
{
    co_await std::move(send);
    *done = true;
}

// The rounds under way; each is kept until it has ended.
std::vector<std::unique_ptr<QCoro::Task<>>> &rounds()
{
    static std::vector<std::unique_ptr<QCoro::Task<>>> running;
    return running;
}

// The send starts from an event, as a click would, so that its first stretch is a slice too.
void sendRound(Fixture &f, Screen &screen, bool *done)
{
    QTimer::singleShot(0, screen.chat.get(), [&f, &screen, done] {
        f.engine->agentId = screen.session.agents.first().id;
        QCoro::Task<> send = screen.chat->sendMessage(QStringLiteral("次の点を確認してください"), screen.session, {});
        std::erase_if(rounds(), [](const auto &task) { return task->isReady(); });
        rounds().push_back(std::make_unique<QCoro::Task<>>(awaitRound(std::move(send), done)));
    });
}

void sendRoundBench(benchmark::State &state)
{
    Fixture &f = fixture();
    Screen &screen = screenOf(state);
    double wallMs = 0;
    double longestSliceMs = 0;
    for (auto _ : state) {
        settle();
        QThreadPool::globalInstance()->waitForDone();
        application()->longestSliceMs = 0;
        bool done = false;
        QElapsedTimer wall;
        wall.start();
        const double cpu = threadCpuMs();
        sendRound(f, screen, &done);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        settle();
        state.SetIterationTime((threadCpuMs() - cpu) / 1e3);
        wallMs += wall.nsecsElapsed() / 1e6;
        longestSliceMs = std::max(longestSliceMs, application()->longestSliceMs);
        longestSlice().take(*application());
        if (!screen.list->isAtBottom() || screen.chat->isLoading())
            state.SkipWithError("the round did not end at the bottom of the list");
    }
    state.counters["wall_ms"] = benchmark::Counter(wallMs, benchmark::Counter::kAvgIterations);
    state.counters["longest_slice_ms"] = longestSliceMs;
    state.counters["rows"] = screen.chat->messageModel()->rowCount();
}

void widthChangeBench(benchmark::State &state)
{
    Screen &screen = screenOf(state);
    // Read inside the history both sessions share (their first 500 messages are the same), so
    // that the rows laid out and drawn are the same and only the session's size differs.
    const QString middle = screen.chat->messages().at(kShort / 2).id;
    screen.list->scrollToMessage(middle);
    settle();
    double wallMs = 0;
    double longestSliceMs = 0;
    int step = 1;
    for (auto _ : state) {
        application()->longestSliceMs = 0;
        QElapsedTimer wall;
        wall.start();
        const double cpu = threadCpuMs();
        screen.list->resize(screen.list->width() + step, screen.list->height());
        settle();
        state.SetIterationTime((threadCpuMs() - cpu) / 1e3);
        wallMs += wall.nsecsElapsed() / 1e6;
        longestSliceMs = std::max(longestSliceMs, application()->longestSliceMs);
        widthChangeSlice().take(*application());
        step = -step;
    }
    screen.list->scrollToBottom();
    settle();
    state.counters["wall_ms"] = benchmark::Counter(wallMs, benchmark::Counter::kAvgIterations);
    state.counters["longest_slice_ms"] = longestSliceMs;
}

// Medians by run name: GUI CPU time (manual time) and the counters.
class Collector : public benchmark::ConsoleReporter
{
public:
    struct Figures
    {
        double cpuMs = -1;
        double wallMs = -1;
    };

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            Figures &figures = m_figures[run.run_name.function_name + "/" + run.run_name.args];
            figures.cpuMs = run.GetAdjustedRealTime(); // in the runs' unit, ms
            if (const auto wall = run.counters.find("wall_ms"); wall != run.counters.end())
                figures.wallMs = wall->second.value;
        }
    }

    Figures figures(const std::string &name) const
    {
        const auto found = m_figures.find(name);
        return found == m_figures.end() ? Figures {} : found->second;
    }

private:
    std::map<std::string, Figures> m_figures;
};

bool printRatio(const char *label, const Collector::Figures &measured, const Collector::Figures &baseline,
    double target)
{
    if (measured.cpuMs < 0 || baseline.cpuMs < 0) {
        std::printf("%-44s no figures\n", label);
        return false;
    }
    const double ratio = measured.cpuMs / baseline.cpuMs;
    const double wallRatio = measured.wallMs / baseline.wallMs;
    const bool met = ratio <= target;
    std::printf("%-44s %9.2f %9.2f %9.2f %9.2f %7.2fx %7.2fx %6.1fx  %s\n", label, measured.cpuMs, measured.wallMs,
        baseline.cpuMs, baseline.wallMs, ratio, wallRatio, target, met ? "met" : "missed");
    return met;
}

// Both sizes in the same run, timed by the GUI thread's CPU time.
void registerBoth(const char *name, void (*function)(benchmark::State &))
{
    benchmark::RegisterBenchmark(name, function)
        ->Arg(kShort)
        ->Arg(kLong)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(40)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
}

} // namespace

int main(int argc, char **argv)
{
    BenchMain::drawOffscreenByDefault();
    SlicedApplication app(argc, argv);
    if (!BenchMain::initialize(argc, argv))
        return 1;
    registerBoth("chat_send/round", sendRoundBench);
    registerBoth("chat_send/width_change_1px", widthChangeBench);
    fixture();
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    const auto name = [](const char *run, int size) { return std::string(run) + "/" + std::to_string(size); };
    std::printf("\n%-44s %9s %9s %9s %9s %8s %8s %7s\n", "figure (median, ms)", "cpu", "wall", "base cpu",
        "base wall", "ratio", "wall", "target");
    bool met = printRatio("send round, 8,000 vs 500 messages", collector.figures(name("chat_send/round", kLong)),
        collector.figures(name("chat_send/round", kShort)), kRoundTarget);
    met = printRatio("1-px width change, 8,000 vs 500 messages",
              collector.figures(name("chat_send/width_change_1px", kLong)),
              collector.figures(name("chat_send/width_change_1px", kShort)), kWidthTarget)
        && met;
    const double slice = longestSlice().ms;
    const bool sliceMet = slice > 0 && slice <= kSliceTargetMs;
    std::printf("%-44s %9.2f %39s %6.1f   %s\n", "longest GUI-thread slice of a send (cpu ms)", slice, "",
        kSliceTargetMs, sliceMet ? "met" : "missed");
    std::printf("%-44s %s\n", "  (receiver, event type)", longestSlice().what.constData());
    std::printf("%-44s %9.2f %39s %6s\n", "longest slice of a width change (cpu ms)", widthChangeSlice().ms, "", "-");
    std::printf("%-44s %s\n", "  (receiver, event type)", widthChangeSlice().what.constData());
    return met && sliceMet ? 0 : 1;
}
