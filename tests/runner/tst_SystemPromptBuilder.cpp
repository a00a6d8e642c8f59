#include "runner/SystemPromptBuilder.h"
#include "runner/TeamPrompt.h"

#include <QFile>
#include <QTest>

namespace {

Agent member(const QString &id, const QString &name, const QString &connector = QStringLiteral("claude"))
{
    Agent agent;
    agent.id = id;
    agent.name = name;
    agent.connector = connector;
    return agent;
}

AgentMemory memory(
    const QString &content, double confidence, std::optional<QString> about, MemoryCategory category)
{
    AgentMemory m;
    m.id = content;
    m.content = content;
    m.confidence = confidence;
    m.aboutAgentId = std::move(about);
    m.category = category;
    return m;
}

SystemPromptBuilder builder(const QString &language = QStringLiteral("en-US"))
{
    return SystemPromptBuilder(SystemLanguage({language}, QLocale(QLocale::English, QLocale::UnitedStates)));
}

// A facilitator on the command line with every input set.
SystemPromptInput facilitatorInput()
{
    SystemPromptInput input;
    input.agent = member(QStringLiteral("A"), QStringLiteral("Ann"), QStringLiteral("codex"));
    input.agent.isFacilitator = true;
    input.agent.persona = QStringLiteral("A calm moderator who keeps the team on track.");
    input.agent.personaName = QStringLiteral("Moderator");
    input.agent.introduction = QStringLiteral("Hi, I'm Ann and I keep us focused.");
    input.agent.traits.tone = ToneTrait::polite;
    input.agent.traits.role = RoleTrait::leader;
    input.agent.bashToolEnabled = true;
    Agent bob = member(QStringLiteral("B"), QStringLiteral("Bob"));
    bob.personaName = QStringLiteral("Engineer");
    bob.traits.thinking = ThinkingTrait::logical;
    Agent cy = member(QStringLiteral("C"), QStringLiteral("Cy"), QStringLiteral("gemini"));
    cy.isOnVacation = true;
    Agent dee = member(QStringLiteral("D"), QStringLiteral("Dee"));
    dee.introduction = QStringLiteral("I write the docs.");
    input.members = {input.agent, bob, cy, dee};
    input.conversationStyle = ConversationStyle::Deep;
    input.purpose = SessionPurpose::Brainstorm;
    input.sessionTitle = QStringLiteral("Launch plan");
    input.sessionDescription = QStringLiteral("Ideas for the spring launch");
    input.userName = QStringLiteral("Mika");
    input.memories = {memory(QStringLiteral("Prefers short answers"), 0.3, QStringLiteral("user"),
                          MemoryCategory::Preference),
        memory(QStringLiteral("Strong on testing"), 0.8, QStringLiteral("B"), MemoryCategory::Affinity),
        memory(QStringLiteral("Was tense yesterday"), 0.29, QStringLiteral("X"), MemoryCategory::Emotion)};
    input.extractMemories = true;
    input.relatedMembersSection = QStringLiteral("## 関連メンバーの気配\n- Eve: testing");
    input.relationshipHint
        = QStringLiteral("現在の関係性ステータス: 「気配」 — 相手のことが少しずつ分かってきました。");
    input.maxCharacters = 2500;
    input.additionalDirectories = {{QStringLiteral("/srv/docs/"), QStringLiteral("Docs"), true},
        {QStringLiteral("/home/u/code"), QString(), false}};
    input.includeMemorySections = false;
    input.responseLanguage = QStringLiteral("ja");
    return input;
}

// An API agent alone in a session without title or user name.
SystemPromptInput apiAgentAlone()
{
    SystemPromptInput input;
    input.agent = member(QStringLiteral("A"), QStringLiteral("Ann"), QStringLiteral("claude-api"));
    input.members = {input.agent};
    input.extractMemories = true;
    input.relationshipHint = QStringLiteral("現在の関係性ステータス: 「探り中」 — "
                                            "まだ相手のことがよく分かりません。慎重に対話を深めてください。");
    input.memories
        = {memory(QStringLiteral("Likes tea"), 0.5, QStringLiteral("user"), MemoryCategory::Preference)};
    input.maxCharacters = 0;
    input.includeMemorySections = true;
    input.responseLanguage = QStringLiteral("system");
    return input;
}

void compareGolden(const QString &name, const QString &actual)
{
    const QString path = QStringLiteral(COLLOQUIN_FIXTURES_DIR "/prompts/") + name;
    QFile file(path);
    if (qEnvironmentVariableIsSet("COLLOQUIN_WRITE_GOLDEN")) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(actual.toUtf8());
        return;
    }
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    QCOMPARE(actual, QString::fromUtf8(file.readAll()));
}

} // namespace

class TestSystemPromptBuilder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void goldenPrompts()
    {
        const SystemPromptBuilder prompts = builder();
        const SystemPromptInput cli = facilitatorInput();
        compareGolden(QStringLiteral("cli-facilitator.txt"),
            prompts.buildSystemPrompt(cli) + QStringLiteral("\n\n") + prompts.buildMemorySections(cli));
        compareGolden(QStringLiteral("api-agent-alone.txt"), prompts.buildSystemPrompt(apiAgentAlone()));
        const SystemPromptInput team = facilitatorInput();
        compareGolden(QStringLiteral("on-device.txt"),
            buildTeamPrompt(team.agent, team.members, team.userName, team.conversationStyle, team.purpose,
                team.sessionTitle, team.sessionDescription));
    }

    // One input changed from the API agent alone: what appears and what does not.
    void sectionToggles_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        QTest::newRow("alone: no members, no session, strict files")
            << 0
            << QStringList {"- File operations are strictly limited to the current directory (sandbox). "
                            "Accessing files via absolute paths is prohibited",
                   "To address User, use `@User`", "Avoid overly long responses.\n\n- When suggesting code"}
            << QStringList {"## Team Members", "## Session Information", "Refer to the user as",
                   "Keep each message within", "Do not edit system-managed files"};
        QTest::newRow("description alone opens no session section")
            << 1 << QStringList {} << QStringList {"## Session Information"};
        QTest::newRow("title only") << 2 << QStringList {"## Session Information\nSession name: T\n\n"}
                                    << QStringList {"Overview:"};
        QTest::newRow("memory sections off")
            << 3 << QStringList {}
            << QStringList {"## Behavioral Hints", "## Your Memories", "## Memory Extraction"};
        QTest::newRow("custom purpose with instruction")
            << 4 << QStringList {"## Session Purpose\nDo X."} << QStringList {};
        QTest::newRow("custom purpose without instruction")
            << 5 << QStringList {} << QStringList {"## Session Purpose"};
        QTest::newRow("directories switch the wording")
            << 6
            << QStringList {"- File operations are limited to the current directory (sandbox) and additional "
                            "directories",
                   "- docs [Read-Write]", "and the additional directories listed above."}
            << QStringList {"Do not modify or delete files in read-only directories."};
        QTest::newRow("a codex agent")
            << 7 << QStringList {"- Do not edit system-managed files (AGENTS.md, etc.)."} << QStringList {};
        QTest::newRow("same name, other id is listed")
            << 8 << QStringList {"## Team Members\n- Ann: claude connector"} << QStringList {};
        QTest::newRow("user name") << 9
                                   << QStringList {"Refer to the user as \"Mika\".\n- You MUST",
                                          "use `@Mika`"}
                                   << QStringList {};
    }
    void sectionToggles()
    {
        QFETCH(int, change);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        SystemPromptInput input = apiAgentAlone();
        switch (change) {
        case 1:
            input.sessionDescription = QStringLiteral("D");
            break;
        case 2:
            input.sessionTitle = QStringLiteral("T");
            break;
        case 3:
            input.includeMemorySections = false;
            break;
        case 4:
            input.purpose = SessionPurpose::Custom;
            input.customInstruction = QStringLiteral("Do X.");
            break;
        case 5:
            input.purpose = SessionPurpose::Custom;
            break;
        case 6:
            input.additionalDirectories = {{QStringLiteral("/a/docs"), QString(), false}};
            break;
        case 7:
            input.agent.connector = QStringLiteral("codex");
            break;
        case 8:
            input.members.append(member(QStringLiteral("Z"), QStringLiteral("Ann")));
            break;
        case 9:
            input.userName = QStringLiteral("Mika");
            break;
        }
        const QString prompt = builder().buildSystemPrompt(input);
        for (const QString &text : present)
            QVERIFY2(prompt.contains(text), qPrintable(text));
        for (const QString &text : absent)
            QVERIFY2(!prompt.contains(text), qPrintable(text));
    }

    void emptyMemorySections()
    {
        SystemPromptInput input;
        QCOMPARE(builder().buildMemorySections(input), QString());
    }

    void languageRule_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("rule");
        const QString ja = QStringLiteral(
            "You MUST respond in Japanese (日本語で応答してください). All your messages must be written in "
            "Japanese regardless of the language used in this system prompt.");
        const QString en
            = QStringLiteral("You MUST respond in English. All your messages must be written in English.");
        QTest::newRow("ja") << "ja"
                            << "fr-FR" << ja;
        QTest::newRow("en") << "en"
                            << "ja-JP" << en;
        QTest::newRow("system Japanese") << "system"
                                         << "ja-JP" << ja;
        QTest::newRow("system English") << "system"
                                        << "en-GB" << en;
        QTest::newRow("system French, named in English")
            << "system"
            << "fr-FR"
            << "You MUST respond in French. All your messages must be written in French.";
        QTest::newRow("another code behaves like system")
            << "de"
            << "zh_Hant_TW"
            << "You MUST respond in Chinese. All your messages must be written in Chinese.";
        QTest::newRow("no preferred language") << "system"
                                               << "" << ja;
    }
    void languageRule()
    {
        QFETCH(QString, setting);
        QFETCH(QString, system);
        QFETCH(QString, rule);
        const SystemPromptBuilder prompts(
            SystemLanguage(system.isEmpty() ? QStringList() : QStringList {system},
                QLocale(QLocale::English, QLocale::UnitedStates)));
        QCOMPARE(prompts.responseLanguageInstruction(setting), rule);
    }
};

QTEST_GUILESS_MAIN(TestSystemPromptBuilder)
#include "tst_SystemPromptBuilder.moc"
