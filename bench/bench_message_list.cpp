// The chat's message list over a session of 5,000 messages of mixed Japanese and English
// Markdown, 800 px wide, on the offscreen platform, beside floors measured in the same run over
// the same texts in the application font:
// - the layout floor: every text laid out once with QTextLayout;
// - the layout+draw floor: every text laid out and drawn (QTextLayout::draw) into an image, the
//   least a pass that shows every message must do.
// Measured:
// - open: building the list over the loaded session until it shows its last rows;
// - scroll: one pass from the first message to the last, a screenful per step (Page Down), so
//   every row is laid out and drawn; each step's GUI-thread CPU time and wall time are kept.
//
// Targets: opening within 1x the layout floor (only the rows near the view are laid out, the
// floor lays out all of them); the full pass within 1.5x the layout+draw floor; the
// 95th-percentile step at most 4 ms and the longest at most 8 ms, in GUI-thread CPU time. The
// program exits with 1 when one is missed.

#include "BenchMain.h"
#include "BenchTexts.h"
#include "IdleChatServices.h"
#include "RatioReporter.h"
#include "ThreadCpuTime.h"
#include "app/ChatMessageListModel.h"
#include "app/ChatViewModel.h"
#include "common/Id.h"
#include "ui/chat/MessageListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kSessionMessages = 5000;
constexpr int kWidth = 800;
constexpr int kHeight = 700;

struct Fixture
{
    IdleChatServices services;
    Session session;
    std::unique_ptr<ChatViewModel> chat;
    QStringList texts;
};

void fill(Fixture &f)
{
    f.services.open();
    DatabaseManager &manager = *f.services.manager;
    f.session.id = newId();
    f.session.title = QStringLiteral("設計レビュー");
    manager.db().transaction([&] {
        for (const QString &name : {QStringLiteral("Critic"), QStringLiteral("Writer")}) {
            Agent agent;
            agent.id = newId();
            agent.name = name;
            agent.connector = QStringLiteral("claude");
            agent.createdAt = BenchTexts::timeAt(0);
            manager.agents().insert(agent);
            f.session.agents.append(agent);
        }
        manager.db().execute(QStringLiteral("INSERT INTO sessions (id, title) VALUES (?, ?)"),
            {SQLiteValue::text(f.session.id), SQLiteValue::text(f.session.title)});
        for (int i = 0; i < kSessionMessages; ++i) {
            Message message;
            message.id = newId();
            message.sessionId = f.session.id;
            const bool fromAgent = i % 2 == 1;
            message.role = fromAgent ? MessageRole::Agent : MessageRole::User;
            if (fromAgent)
                message.agentId = f.session.agents.at((i / 2) % 2).id;
            message.content = BenchTexts::mixedContent(i);
            message.createdAt = BenchTexts::timeAt(i);
            manager.messages().insert(message);
            if (i % 5 == 0)
                manager.reactions().upsert({newId(), message.id, f.session.agents.at(0).id,
                    QStringLiteral("\U0001F44D"), BenchTexts::timeAt(i + 1)});
            f.texts.append(message.content);
        }
    });

    const ChatServices services = f.services.services();
    f.chat = std::make_unique<ChatViewModel>(services);
    f.chat->loadMessages(f.session.id);
    while (f.chat->isReadingMessages())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (f.chat->messageModel()->rowCount() != kSessionMessages)
        throw std::runtime_error("the session did not load");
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

// Every pending event, deferred deletions of retired rows included, as the event loop would.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

std::unique_ptr<MessageListView> newList(Fixture &f)
{
    auto list = std::make_unique<MessageListView>(*f.chat, ChatEnvironment {});
    list->setSession(f.session);
    list->resize(kWidth, kHeight);
    list->show();
    settle();
    return list;
}

// Lays `text` out at the list's width in `font`; the height it takes.
qreal layOut(QTextLayout &layout)
{
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(kWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

// The layout floor: every message's text laid out once at the list's width in the application
// font.
void layoutFloor(benchmark::State &state)
{
    Fixture &f = fixture();
    const QFont font = QApplication::font();
    for (auto _ : state) {
        int height = 0;
        for (const QString &text : std::as_const(f.texts)) {
            QTextLayout layout(text, font);
            height += int(layOut(layout));
        }
        benchmark::DoNotOptimize(height);
    }
}

// The layout+draw floor: the same, each text then drawn into a window-sized image.
void layoutDrawFloor(benchmark::State &state)
{
    Fixture &f = fixture();
    const QFont font = QApplication::font();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setPen(Qt::white);
        for (const QString &text : std::as_const(f.texts)) {
            QTextLayout layout(text, font);
            layOut(layout);
            layout.draw(&painter, QPointF(0, 0));
        }
    }
}

void openList(benchmark::State &state)
{
    Fixture &f = fixture();
    int realised = 0;
    for (auto _ : state) {
        std::unique_ptr<MessageListView> list = newList(f);
        state.PauseTiming();
        if (!list->isAtBottom())
            state.SkipWithError("the list did not open at its end");
        realised = int(list->shownRows().size());
        list.reset();
        settle();
        state.ResumeTiming();
    }
    state.counters["rows_laid_out"] = realised;
}

// Every scroll step of every pass: GUI-thread CPU time and wall time, in milliseconds.
std::vector<double> stepCpuMs;
std::vector<double> stepWallMs;

void scrollPass(benchmark::State &state)
{
    Fixture &f = fixture();
    int steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<MessageListView> list = newList(f);
        QScrollBar *bar = list->verticalScrollBar();
        bar->setValue(0);
        settle();
        const int step = bar->pageStep();
        steps = 0;
        QElapsedTimer timer;
        state.ResumeTiming();

        // Rows measured on the way change the range: the pass ends at the real end.
        while (bar->value() < bar->maximum()) {
            timer.start();
            const double cpuBefore = threadCpuMs();
            bar->setValue(bar->value() + step);
            settle();
            stepCpuMs.push_back(threadCpuMs() - cpuBefore);
            stepWallMs.push_back(timer.nsecsElapsed() / 1e6);
            ++steps;
        }

        state.PauseTiming();
        list.reset();
        settle();
        state.ResumeTiming();
    }
    state.counters["steps"] = steps;
}

// The value below which `share` of the values lie (nearest rank).
double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(std::ceil(share * double(values.size())));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

} // namespace

BENCHMARK(layoutFloor)
    ->Name("message_list/text_layout_floor")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(layoutDrawFloor)
    ->Name("message_list/text_layout_draw_floor")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(openList)
    ->Name("message_list/open")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(scrollPass)
    ->Name("message_list/scroll_pass")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    BenchMain::drawOffscreenByDefault();
    QApplication app(argc, argv);
    if (!BenchMain::initialize(argc, argv))
        return 1;
    fixture();
    RatioReporter reporter({
        {"open a 5,000-message list", "message_list/open", "message_list/text_layout_floor", 1.0},
        {"scroll it from start to end", "message_list/scroll_pass", "message_list/text_layout_draw_floor",
            1.5},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printRatios();
    BenchReport &report = reporter.report();
    if (!stepCpuMs.empty()) {
        report.atMost("95th-percentile scroll step (GUI thread)",
            {percentile(stepCpuMs, 0.95), percentile(stepWallMs, 0.95)}, 4, "ms");
        report.atMost("longest scroll step (GUI thread)",
            {percentile(stepCpuMs, 1.0), percentile(stepWallMs, 1.0)}, 8, "ms");
    }
    report.note("rows laid out when opened", reporter.counter("message_list/open", "rows_laid_out"), "rows");
    return report.allMet() ? 0 : 1;
}
