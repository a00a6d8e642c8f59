// The agents' sidebar (agents and connectors tabs), a profile card, the avatar sheets and the
// agent wizard's avatar cells over a temporary database, for looking at them on a real display:
//   colloquin_agents_showcase [dark|light] [picture.png]
#include "connectors/ProcessManager.h"
#include "support/ScriptedTurnRunner.h"
#include "support/StorageFixture.h"
#include "ui/agents/AgentListViewModel.h"
#include "ui/agents/AgentPanelView.h"
#include "ui/agents/AgentProfilePopover.h"
#include "ui/agents/AvatarImageEditorSheet.h"
#include "ui/agents/AvatarPickerSheet.h"
#include "ui/agents/wizard/AgentWizardAvatarStep.h"
#include "ui/common/ThemeManager.h"

#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>

#include <tuple>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ThemeManager theme(app, false);
    // light as the first argument picks the light theme; any other value, or none, gives dark.
    theme.setPreference(app.arguments().value(1) == QStringLiteral("light") ? ThemeManager::Preference::Light
                                                                            : ThemeManager::Preference::Dark);

    StorageFixture storage;
    DatabaseManager &db = storage.manager();
    // One seeded agent: connector, preset avatar name, persona text and vacation flag on top of
    // what addAgent stores.
    struct Row
    {
        const char *id;
        QString name;
        const char *connector;
        const char *avatar;
        QString persona;
        bool vacation;
    };
    const QList<Row> rows {
        {"A1", QStringLiteral("さくら"), "claude", "cat", QStringLiteral("議論をまとめる進行役"), false},
        {"A2", QStringLiteral("ゆうと"), "codex", "fox", QStringLiteral("辛口の批評家"), true},
        {"A3", QStringLiteral("ハル"), "gemini", "owl", QStringLiteral("好奇心旺盛な研究者"), false},
        {"A4", QStringLiteral("ロボ太郎"), "api-local", "robot", QString(), false},
    };
    for (const Row &row : rows) {
        // The row's index, taken by pointer difference, sets the creation second: A1 gets 00 and
        // A4 gets 03, which stays correctly formatted for these four rows.
        Agent agent = storage.addAgent(QString::fromLatin1(row.id), row.name,
            QStringLiteral("2026-01-01T00:00:0%1Z").arg(int(&row - rows.data())));
        agent.connector = QString::fromLatin1(row.connector);
        agent.avatar = AgentAvatar::preset(QString::fromLatin1(row.avatar));
        agent.personaName = row.persona;
        agent.isOnVacation = row.vacation;
        // Only A1 becomes facilitator; the C string is compared with the QByteArray by content.
        agent.isFacilitator = row.id == QByteArray("A1");
        // The fields set above are written back with update, since addAgent only takes the id,
        // name and time.
        db.agents().update(agent);
    }
    // Detected connectors as command, type and version; gemini and both API connectors have no
    // version.
    const QList<std::tuple<const char *, ConnectorType, std::optional<QString>>> connectors {
        {"claude", ConnectorType::cli, QStringLiteral("2.1.0")},
        {"codex", ConnectorType::cli, QStringLiteral("0.50.0")},
        {"gemini", ConnectorType::cli, std::nullopt},
        {"ollama", ConnectorType::api, std::nullopt},
        {"claude-api", ConnectorType::api, std::nullopt},
    };
    int minute = 10;
    for (const auto &[command, type, version] : connectors) {
        Connector connector;
        connector.command = QString::fromLatin1(command);
        connector.path = QStringLiteral("/usr/local/bin/") + connector.command;
        connector.connectorType = type;
        connector.version = version;
        // minute-- passes the value before decrementing, so claude is detected at minute 10, codex
        // at 9, gemini at 8, ollama at 7 and claude-api at 6.
        connector.detectedAt = QStringLiteral("2026-01-01T00:%1:00Z").arg(minute--);
        // Only claude-api gets the anthropic API connector type; ollama keeps the default.
        if (type == ConnectorType::api && connector.command == QLatin1String("claude-api"))
            connector.apiConnectorType = APIConnectorType::anthropic;
        db.connectors().upsert(connector);
    }

    ProcessManager processes(std::chrono::milliseconds(500));
    ScriptedTurnRunner runner(db);
    CLIDetector::Context nothing;
    // The two panels get separate view models over the same database, process manager and runner,
    // each with a no-op callback and an empty detector context.
    AgentListViewModel agentsModel(
        db, processes, runner, [] {}, nothing);
    AgentListViewModel connectorsModel(
        db, processes, runner, [] {}, nothing);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Agents"));
    auto *row = new QHBoxLayout(&window);
    auto *agents = new AgentPanelView(
        agentsModel, nullptr, [] {}, &window);
    agents->setFixedSize(260, 420);
    row->addWidget(agents, 0, Qt::AlignTop);
    auto *connectorsPanel = new AgentPanelView(
        connectorsModel, nullptr, [] {}, &window);
    connectorsPanel->setFixedSize(260, 420);
    // The second panel is switched to the connectors tab so that both tabs are visible side by
    // side.
    connectorsPanel->selectTab(AgentPanelView::Tab::connectors);
    row->addWidget(connectorsPanel, 0, Qt::AlignTop);

    // These edits to the first fetched agent are never saved; they only feed the profile card.
    Agent profiled = db.agents().fetchAll().first();
    profiled.model = QStringLiteral("claude-sonnet-4-5");
    profiled.persona = QStringLiteral("参加者の意見を整理し、論点を明確にしながら議論を前に進めます。");
    profiled.webSearchEnabled = true;
    profiled.traits.tone = ToneTrait::polite;
    profiled.traits.role = RoleTrait::leader;
    profiled.traits.thinking = ThinkingTrait::logical;
    profiled.traits.expression = ExpressionTrait::structured;
    auto *card = new QFrame(&window);
    card->setFrameShape(QFrame::StyledPanel);
    auto *cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    // The popover is embedded in a framed panel inside the window instead of popping up.
    cardLayout->addWidget(new AgentProfilePopover(profiled, card));
    row->addWidget(card, 0, Qt::AlignTop);
    window.move(0, 0);
    window.show();

    QWidget wizardCells;
    wizardCells.setWindowTitle(QStringLiteral("Wizard avatars"));
    auto *cellsRow = new QHBoxLayout(&wizardCells);
    // Takes the first six presets, with fox marked as selected; mid returns fewer if fewer presets
    // exist.
    for (const AgentAvatar::Preset &preset : AgentAvatar::presets().mid(0, 6)) {
        auto *cell = new AgentWizardAvatarCell(preset.name, preset.label, &wizardCells);
        cell->setSelected(preset.name == QLatin1String("fox"));
        cellsRow->addWidget(cell);
    }
    // Each window gets a fixed position so the windows sit apart on the display.
    wizardCells.move(850, 0);
    wizardCells.show();

    AvatarPickerSheet picker(AgentAvatar::preset(QStringLiteral("fox")));
    picker.move(0, 470);
    picker.show();

    // The editor starts with an empty avatar; once a source image loads, its scale slider is set
    // to 130.
    AvatarImageEditorSheet editor(AgentAvatar {});
    editor.move(440, 440);
    const QString picture = app.arguments().value(2);
    QObject::connect(&editor, &AvatarImageEditorSheet::sourceLoaded, &editor,
        [&editor] { editor.scaleSlider()->setValue(130); });
    editor.show();
    // After 300 ms, if the editor has a file dialog open and a picture path was given as the
    // second argument, the path is typed into the dialog's file name field and accepted. The
    // picture then loads with no clicks; without a path the dialog stays open.
    QTimer::singleShot(300, &editor, [&editor, picture] {
        if (QFileDialog *dialog = editor.fileDialog(); dialog && !picture.isEmpty()) {
            if (auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                field->setText(picture);
            static_cast<QDialog *>(dialog)->accept(); // QFileDialog's own accept() is protected
        }
    });
    return app.exec();
}
