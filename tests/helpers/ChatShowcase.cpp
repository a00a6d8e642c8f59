// Shows a few chat bubbles in one window, for looking at them on a real display:
//   colloquin_chat_showcase [dark|light] <folder for sample files>
#include "model/Session.h"
#include "platform/FileOpener.h"
#include "platform/UrlOpener.h"
#include "ui/TinyVideo.h"
#include "ui/chat/ChatOpener.h"
#include "ui/chat/MessageBubbleView.h"
#include "ui/chat/ThinkingBubbleView.h"
#include "ui/common/ThemeManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Refuses every link and reports failure, so clicks in the bubbles open nothing.
class NoUrls final : public UrlOpener
{
public:
    bool openUrl(const QUrl &) override { return false; }
};

// Likewise refuses to open or reveal any file.
class NoFiles final : public FileOpener
{
public:
    bool openFile(const QString &) override { return false; }
    bool revealFile(const QString &) override { return false; }
};

// Builds an in-memory agent for the session's member list; nothing is stored.
Agent member(const QString &id, const QString &name, const QString &preset, bool facilitator)
{
    Agent agent;
    agent.id = id;
    agent.name = name;
    agent.avatar = AgentAvatar::preset(preset);
    agent.isFacilitator = facilitator;
    return agent;
}

// An empty agentId leaves agentId unset; every message shares one creation time.
Message message(const QString &id, MessageRole role, const QString &agentId, const QString &content)
{
    Message result;
    result.id = id;
    result.role = role;
    if (!agentId.isEmpty())
        result.agentId = agentId;
    result.content = content;
    result.createdAt = QStringLiteral("2025-01-15T10:30:00Z");
    return result;
}

// An empty agentId leaves the reaction without an agent.
Reaction reaction(const QString &emoji, const QString &agentId)
{
    Reaction result;
    result.emoji = emoji;
    if (!agentId.isEmpty())
        result.agentId = agentId;
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ThemeManager theme(app, false);
    const QStringList args = app.arguments();
    theme.setPreference(args.value(1) == QStringLiteral("light") ? ThemeManager::Preference::Light
                                                                 : ThemeManager::Preference::Dark);
    // Sample files go to the folder given as the second argument, or to the temp directory; mkpath
    // creates it if it is missing.
    const QString folder = args.value(2, QDir::tempPath());
    QDir().mkpath(folder);

    // A gradient image is drawn and saved so that the image attachment points to a real file.
    QImage picture(640, 400, QImage::Format_RGB32);
    {
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, 640, 400);
        gradient.setColorAt(0, QColor(0x3b, 0x82, 0xf6));
        gradient.setColorAt(1, QColor(0xf5, 0x9e, 0x0b));
        painter.fillRect(picture.rect(), gradient);
    }
    const QString picturePath = folder + QStringLiteral("/diagram.png");
    picture.save(picturePath);

    Session session;
    session.id = QStringLiteral("S1");
    session.userName = QStringLiteral("花子");
    session.agents = {member(QStringLiteral("A1"), QStringLiteral("ファシリテーター"), QString(), true),
        member(QStringLiteral("A2"), QStringLiteral("Critic"), QString(), false)};
    // The second and fourth presets replace the empty-named avatars that member set.
    if (!AgentAvatar::presets().isEmpty()) {
        session.agents[0].avatar = AgentAvatar::preset(AgentAvatar::presets().value(1).name);
        session.agents[1].avatar = AgentAvatar::preset(AgentAvatar::presets().value(3).name);
    }

    NoUrls urls;
    NoFiles files;
    // Links and files go through the refusing openers; the folder is passed twice to the opener
    // and once to the environment.
    ChatOpener opener(urls, files, folder, folder);
    const ChatEnvironment environment {&opener, nullptr, nullptr, folder, {}};

    Message user = message(QStringLiteral("M1"), MessageRole::User, QString(),
        QStringLiteral("@Critic この設計案をレビューしてください。図を添付します。"));
    MessageAttachment attachment;
    attachment.fileName = QStringLiteral("diagram.png");
    attachment.filePath = picturePath;
    attachment.mimeType = QStringLiteral("image/png");
    // The size comes from the saved file; the PDF below has no path and a stated size of 248 KiB,
    // which is 253,952 bytes.
    attachment.fileSize = QFileInfo(picturePath).size();
    MessageAttachment pdf;
    pdf.fileName = QStringLiteral("要件定義書.pdf");
    pdf.mimeType = QStringLiteral("application/pdf");
    pdf.fileSize = 248 * 1024;
    user.attachments = {attachment, pdf};
    user.reactions = {reaction(QStringLiteral("👍"), QStringLiteral("A2"))};

    // The reply exercises Markdown: a heading, bold text, a mention, inline code, a code block
    // with an overlong line, a table whose second row has only two cells, a quote with a link, and
    // a rule.
    Message reply = message(QStringLiteral("M2"), MessageRole::Agent, QStringLiteral("A2"),
        QStringLiteral(
            "## レビュー結果\n"
            "全体として**よくまとまっています**。@花子 さん、`snake_case` の命名は統一しましょう。\n\n"
            "```cpp\n"
            "auto result = parseBlocks(text); // 長い行は横にスクロールします ....................\n"
            "```\n"
            "| 項目 | 評価 | 備考 |\n"
            "|---|---|---|\n"
            "| 性能 | 良い | 5,000件でも快適 |\n"
            "| 可読性 | 普通 |\n"
            "| テスト | 良い | 境界値あり |\n"
            "> 引用: 詳細は [仕様](https://example.com/docs) を参照。\n"
            "---\n"
            "以上です。"));
    reply.metadata.executionTimeMs = 4210;
    WorkspaceArtifact artifact;
    // review.md is only listed, with a size of 3300 bytes; no file is written for it.
    artifact.fileName = QStringLiteral("review.md");
    artifact.filePath = folder + QStringLiteral("/review.md");
    artifact.fileSize = 3300;
    WorkspaceArtifact video;
    video.fileName = QStringLiteral("デモ動画.avi");
    video.filePath = folder + QStringLiteral("/demo.avi");
    {
        QFile file(video.filePath);
        if (file.open(QIODevice::WriteOnly))
            file.write(TinyVideo::motionJpegAvi(20, QSize(320, 200)));
        video.fileSize = file.size();
    }
    reply.metadata.workspaceFiles = QList<WorkspaceArtifact> {artifact, video};
    // Two reactions have no agent and one is from A1, and two of the three share the same emoji.
    reply.reactions = {reaction(QStringLiteral("🔥"), QString()), reaction(QStringLiteral("👍"), QString()),
        reaction(QStringLiteral("👍"), QStringLiteral("A1"))};

    Message facilitator = message(QStringLiteral("M3"), MessageRole::Agent, QStringLiteral("A1"),
        QStringLiteral("ありがとうございます。次は @Critic の指摘を反映して進めます。"));
    Message system = message(QStringLiteral("M4"), MessageRole::System, QString(),
        QStringLiteral("Critic が会話に参加しました。"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Chat bubbles"));
    auto *outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(&window);
    // The list widens with the window and scrolls vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(14);
    // The bubbles, in order: the user message with no name or agent, Critic's reply, the
    // facilitator's message, and the system notice given the name Unknown and no agent.
    rows->addWidget(new MessageBubbleView(user, QString(), std::nullopt, session, false, environment));
    rows->addWidget(new MessageBubbleView(
        reply, QStringLiteral("Critic"), session.agents[1], session, true, environment));
    rows->addWidget(new MessageBubbleView(
        facilitator, QStringLiteral("ファシリテーター"), session.agents[0], session, false, environment));
    rows->addWidget(
        new MessageBubbleView(system, QStringLiteral("Unknown"), std::nullopt, session, false, environment));
    // A thinking indicator for Critic closes the list; the stretch keeps every bubble at the top.
    rows->addWidget(new ThinkingBubbleView(QStringLiteral("Critic"), session.agents[1]));
    rows->addStretch(1);
    scroll->setWidget(list);
    outer->addWidget(scroll);
    window.setGeometry(0, 0, 900, 1180);
    window.show();
    return app.exec();
}
