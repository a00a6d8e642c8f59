// The process monitor and the workspace panel side by side over a temporary database and
// workspace, with debug rows expanded, directory cards and an open file preview, for looking
// at them on a real display:
//   colloquin_panels_showcase [dark|light] [image|editor|detail|alert|normal]
// ("normal": the process monitor's summary rows instead of the debug rows)
#include "app/AppViewModel.h"
#include "connectors/WorkspaceManager.h"
#include "platform/AppPaths.h"
#include "support/PanelDoubles.h"
#include "support/StorageFixture.h"
#include "ui/ChatViewFakes.h"
#include "ui/common/ThemeManager.h"
#include "ui/connectors/ConnectorAlerts.h"
#include "ui/panels/AdditionalDirectoryCard.h"
#include "ui/panels/ProcessDetailSheet.h"
#include "ui/panels/ProcessMonitorView.h"
#include "ui/panels/ProcessMonitorViewModel.h"
#include "ui/panels/WorkspaceFileList.h"
#include "ui/panels/WorkspaceFileRow.h"
#include "ui/panels/WorkspacePanelView.h"
#include "ui/panels/WorkspacePanelViewModel.h"
#include "ui/sessions/SessionSettingsViewModel.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>

namespace {

// Lets QFile close on destruction; a failed open is ignored, and then no file is written.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// Seeds session S1 with three agents, one message and five process logs, writes sample files into
// workspace, and saves three additional directories for S1 through the session settings view
// model.
void fill(StorageFixture &storage, const QString &workspace)
{
    DatabaseManager &db = storage.manager();
    storage.addSession(QStringLiteral("S1"), QStringLiteral("設計レビュー"));
    const QList<std::tuple<const char *, QString, const char *>> agents {
        {"A1", QStringLiteral("さくら"), "cat"}, {"A2", QStringLiteral("ゆうと"), "fox"},
        {"A3", QStringLiteral("ハルカ（デザインとリサーチ担当のアシスタント）"), "owl"}};
    int order = 0;
    // order counts 0, 1, 2, so the agents' creation times are one second apart; the one-digit
    // format holds only for fewer than ten agents.
    for (const auto &[id, name, avatar] : agents) {
        Agent agent = storage.addAgent(
            QString::fromLatin1(id), name, QStringLiteral("2026-01-01T00:00:0%1Z").arg(order++));
        agent.avatar = AgentAvatar::preset(QString::fromLatin1(avatar));
        db.agents().update(agent);
        // Membership is written with SQL straight into session_agents.
        db.db().execute(QStringLiteral("INSERT INTO session_agents (session_id, agent_id) VALUES ('S1', ?)"),
            {SQLiteValue::text(agent.id)});
    }
    // M1 exists so that L1 can point to it through messageId.
    storage.addMessage(QStringLiteral("M1"), QStringLiteral("S1"), MessageRole::Agent, QStringLiteral("x"));
    // Inputs for one process log; ms is empty for a run still going.
    struct Run
    {
        const char *id, *agent;
        ProcessStatus status;
        const char *role;
        QString out, err;
        std::optional<qint64> ms;
    };
    // Two completed runs with different roles, then one failed, one cancelled and one running; L3
    // has only error output and L4 none at all.
    const QList<Run> runs {
        {"L1", "A2", ProcessStatus::completed, "agent",
            QStringLiteral(
                "{\"type\":\"result\",\"result\":\"API設計の懸念点を3つ挙げます。\\n1. 認証方式が未定\"}"),
            QString(), 48200},
        {"L2", "A3", ProcessStatus::completed, "reaction", QStringLiteral("{\"reaction\": \"👍\"}"), QString(),
            2100},
        {"L3", "A3", ProcessStatus::failed, "agent", QString(),
            QStringLiteral("Error: 認証に失敗しました (401)\nRun `gemini auth` to sign in."), 812},
        {"L4", "A1", ProcessStatus::cancelled, "facilitator_internal", QString(), QString(), 15400},
        {"L5", "A1", ProcessStatus::running, "agent", QString(), QString(), std::nullopt},
    };
    int second = 0;
    for (const Run &run : runs) {
        ProcessLog log;
        log.id = QString::fromLatin1(run.id);
        log.sessionId = QStringLiteral("S1");
        log.agentId = QString::fromLatin1(run.agent);
        log.command = QStringLiteral("/usr/local/bin/claude");
        log.args = {QStringLiteral("-p"), QStringLiteral("--output-format"), QStringLiteral("json")};
        log.status = run.status;
        log.role = QString::fromLatin1(run.role);
        log.stdoutPreview = run.out;
        log.stderrPreview = run.err;
        // second is read before and after its increment, so each run starts at minute n and ends
        // at n+1 and 30 seconds: L1 runs 01:00:00 to 01:01:30 and L4 01:03:00 to 01:04:30.
        log.startTime = QStringLiteral("2026-03-01T01:0%1:00Z").arg(second++);
        if (run.status != ProcessStatus::running) {
            log.endTime = QStringLiteral("2026-03-01T01:0%1:30Z").arg(second);
            // A force kill stores SQLite's own clock text.
            if (run.status == ProcessStatus::cancelled)
                log.endTime = QStringLiteral("2026-03-01 01:0%1:30").arg(second);
            log.exitCode = run.status == ProcessStatus::failed ? 1 : 0;
            // Uses the incremented second, so L1 gets 320 and L4 1,280; the running log gets no
            // end time, exit code or estimate.
            log.tokenEstimate = 320 * second;
        }
        log.executionMs = run.ms;
        // Only L1 is linked to a message.
        if (log.id == QLatin1String("L1"))
            log.messageId = QStringLiteral("M1");
        db.processLogs().insert(log);
    }

    QDir().mkpath(workspace + QStringLiteral("/サブフォルダ"));
    write(workspace + QStringLiteral("/設計メモ.md"),
        QStringLiteral(
            "# API設計メモ\n\n- 認証: OAuth 2.0 (PKCE)\n- レート制限: 60回/分\n- エラー形式は RFC 7807\n\n"
            "## 未決事項\n1. ページングの方式\n2. バージョニング\n")
            .toUtf8());
    write(workspace + QStringLiteral("/main.py"), "print('hello')\n");
    write(workspace + QStringLiteral("/data.json"), "{\"users\": 3}\n");
    QImage chart(480, 300, QImage::Format_RGB32);
    chart.fill(QColor(0xf2, 0xf4, 0xf8));
    QPainter painter(&chart);
    for (int bar = 0; bar < 6; ++bar)
        painter.fillRect(40 + bar * 70, 260 - bar * 35, 50, 40 + bar * 35, QColor(0x3b, 0x82, 0xf6));
    painter.end();
    chart.save(workspace + QStringLiteral("/chart.png"));

    SessionSettingsViewModel settings(db);
    settings.load(QStringLiteral("S1"));
    const QString specs = QDir::homePath() + QStringLiteral("/Documents/仕様書");
    const QString shared = QDir::homePath() + QStringLiteral("/projects/共有デザインデータ_2026年度版_最終");
    const QString extra = QDir::homePath() + QStringLiteral("/projects/extra");
    // The folders are created under the home folder before they are saved, so every saved path
    // exists.
    QDir().mkpath(specs);
    QDir().mkpath(shared);
    QDir().mkpath(extra);
    // Three entries in this order: a labelled folder, an unlabelled one, and an unlabelled one
    // with the flag false.
    settings.saveAdditionalDirectories(
        {{specs, QStringLiteral("API仕様書"), true}, {extra, QString(), true}, {shared, QString(), false}},
        false);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ThemeManager theme(app, false);
    theme.setPreference(app.arguments().value(1) == QStringLiteral("light") ? ThemeManager::Preference::Light
                                                                            : ThemeManager::Preference::Dark);
    StorageFixture storage;
    // fill writes S1's files into sandboxes/S1, under the same root that the WorkspaceManager
    // below receives.
    const QString sandboxes = AppPaths::dataFolder() + QStringLiteral("/sandboxes");
    fill(storage, sandboxes + QStringLiteral("/S1"));
    // Debug rows are on unless the mode is "normal"; the setting is stored before the monitor's
    // view model is created.
    if (app.arguments().value(2) != QLatin1String("normal"))
        storage.manager().settings().set(QStringLiteral("debug.processMonitor"), QStringLiteral("true"));
    AppViewModel appModel(storage.manager());
    appModel.setSelectedSessionId(QStringLiteral("S1"));
    RecordingProcessLauncher launcher;
    WorkspaceManager workspace(sandboxes);
    RecordingFileOpener opener;
    ScriptedDirectoryPicker picker;

    QWidget window;
    window.setWindowTitle(QStringLiteral("Panels"));
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    auto *monitor
        = new ProcessMonitorView(new ProcessMonitorViewModel(appModel, storage.manager(), launcher), &window);
    monitor->setFixedWidth(360);
    row->addWidget(monitor);
    auto *panel
        = new WorkspacePanelView(new WorkspacePanelViewModel(appModel, storage.manager(), workspace, opener),
            picker, std::chrono::milliseconds(200), &window);
    panel->setFixedWidth(330);
    row->addWidget(panel);
    // 691 is the two fixed widths plus the spacing: 360 + 1 + 330, with no margins.
    window.resize(691, 900);
    window.move(700, 40);
    window.show();

    // Once the lists are there: two debug rows open, a card under the pointer, a preview.
    QTimer::singleShot(1500, &window, [&] {
        // Opens the rows of the completed, failed and cancelled runs; the reaction and running
        // logs stay closed.
        monitor->viewModel().toggleExpanded(QStringLiteral("L1"));
        monitor->viewModel().toggleExpanded(QStringLiteral("L3"));
        monitor->viewModel().toggleExpanded(QStringLiteral("L4"));
        const QPointF centre(20, 20);
        if (!panel->directoryCards().isEmpty()) {
            // A synthetic enter event at (20, 20) inside the last card is sent straight to it, so
            // the card takes the hovered state without the real pointer.
            QEnterEvent enter(centre, centre, panel->directoryCards().last()->mapToGlobal(centre));
            QApplication::sendEvent(panel->directoryCards().last(), &enter);
        }
        const QString mode = app.arguments().value(2);
        // The editor mode opens the first card's entry and returns, so no file row is hovered.
        if (mode == QLatin1String("editor") && !panel->directoryCards().isEmpty()) {
            panel->openEditor(panel->directoryCards().first()->entry());
            return;
        }
        if (mode == QLatin1String("alert")) {
            QMessageBox *alert
                = ConnectorAlerts::deleteBlocked({QStringLiteral("さくら"), QStringLiteral("ハル")}, &window);
            alert->open();
            return;
        }
        if (mode == QLatin1String("detail")) {
            // at(2) is the third log in the order fetchForSession returns; fill stores five, so
            // the index exists.
            const ProcessLog log
                = storage.manager().processLogs().fetchForSession(QStringLiteral("S1")).at(2);
            auto *sheet = new ProcessDetailSheet(log, QStringLiteral("ハル"), &window);
            sheet->open();
            return;
        }
        // "image" hovers chart.png; every other mode, including none and "normal", hovers the
        // Markdown file.
        const QString hovered
            = mode == QLatin1String("image") ? QStringLiteral("chart.png") : QStringLiteral("設計メモ.md");
        // Sends the same kind of enter event to each row whose file name matches.
        for (WorkspaceFileRow *file : panel->fileList()->rows()) {
            if (file->file().fileName == hovered) {
                QEnterEvent enter(centre, centre, file->mapToGlobal(centre));
                QApplication::sendEvent(file, &enter);
            }
        }
    });
    return app.exec();
}
