/*
 * Pins the exact text of the prompts the engine sends to models, checking each against a golden
 * file under the fixtures directory or, where a whole file is not needed, against a fragment. Each
 * test builds agents and messages with the small helpers below and calls one static prompt builder
 * of FacilitatorRouter, ReactionEngine, AutonomousSpeaker or ContextManager. The inputs are picked
 * to reach edge cases: non-ASCII and multi-line text, long bodies, a persona that looks like a
 * template marker, an empty member list, system and autonomous roles, and speakers that cannot be
 * resolved.
 */
#include "engine/AutonomousSpeaker.h"
#include "engine/ContextManager.h"
#include "engine/FacilitatorRouter.h"
#include "engine/ReactionEngine.h"

#include <QFile>
#include <QTest>

namespace {

// Reads a fixture as UTF-8, since the prompts carry Japanese text. A missing file stops the whole
// test binary through qFatal instead of failing just one test.
QString golden(const QString &name)
{
    // The path is built by pasting string literals together, so COLLOQUIN_FIXTURES_DIR has to
    // expand to a string literal.
    QFile file(QStringLiteral(COLLOQUIN_FIXTURES_DIR "/engine/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing golden file %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

Agent agent(const QString &id, const QString &name)
{
    Agent a;
    a.id = id;
    a.name = name;
    return a;
}

Message message(
    MessageRole role, const QString &content, const std::optional<QString> &agentId = std::nullopt)
{
    Message m;
    m.role = role;
    m.content = content;
    m.agentId = agentId;
    return m;
}

// Compares long texts line by line first, so that a failure names the first differing line.
void compareText(const QString &actual, const QString &expected)
{
    // The loop only covers the lines both texts share, and the final whole-text comparison catches
    // the rest. For example, with 3 actual lines and 4 expected lines where the first 3 match, the
    // loop passes and the last QCOMPARE fails.
    const QStringList a = actual.split(QLatin1Char('\n'));
    const QStringList e = expected.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < std::min(a.size(), e.size()); ++i)
        QCOMPARE(a.at(i), e.at(i));
    QCOMPARE(actual, expected);
}

} // namespace

// The prompts sent to models, byte for byte.
class TestEnginePrompts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void routingPromptFillsMembersThenMessage()
    {
        Agent bob = agent(QStringLiteral("B"), QStringLiteral("Bob"));
        bob.persona = QStringLiteral("Backend engineer");
        bob.traits.tone = ToneTrait::polite;
        bob.traits.role = RoleTrait::leader;
        Agent carol = agent(QStringLiteral("C"), QStringLiteral("Carol"));
        // The golden file records how a persona that contains the message placeholder's text comes
        // out when members are filled in before the message.
        carol.persona = QStringLiteral("{{USER_MESSAGE}} fan");
        const QString prompt = FacilitatorRouter::filledRoutingPrompt(
            SessionPurpose::CodeReview, {bob, carol}, QStringLiteral("Please review @Bob's patch.\n二行目"));
        compareText(prompt, golden(QStringLiteral("routing_prompt_code_review.txt")));
    }

    void routingPromptWithNobodyListed()
    {
        const QString prompt
            = FacilitatorRouter::filledRoutingPrompt(SessionPurpose::FreeChat, {}, QStringLiteral("x"));
        // With nobody listed, the members heading is followed directly by blank lines and then the
        // session-type heading. FreeChat shows up as "Casual Chat".
        QVERIFY(prompt.contains(QStringLiteral("## Team Members\n\n\n## Session Type: Casual Chat\n")));
    }

    void reactionPrompt()
    {
        Agent bob = agent(QStringLiteral("B"), QStringLiteral("Bob"));
        // One message for each role: user, a 301-character agent reply whose id matches Bob, and a
        // system notice. The golden file fixes how each one, and the long body, appears in the
        // conversation text.
        const QList<Message> recent {message(MessageRole::User, QStringLiteral("hi")),
            message(MessageRole::Agent, QString(301, QChar(0x3042)), QStringLiteral("B")),
            message(MessageRole::System, QStringLiteral("notice"))};
        const QString conversation = ReactionEngine::recentConversation(recent, {bob});
        const QString prompt
            = ReactionEngine::buildReactionPrompt(agent(QStringLiteral("A"), QStringLiteral("Alice")),
                message(MessageRole::Agent, QString(600, QLatin1Char('x'))), conversation);
        compareText(prompt, golden(QStringLiteral("reaction_prompt.txt")));
    }

    void recentConversationSpeakers()
    {
        const QList<Message> recent {
            message(MessageRole::Autonomous, QStringLiteral("a"), QStringLiteral("gone")),
            message(MessageRole::Agent, QStringLiteral("b"))};
        // An agentId that is not in the roster is shown as the raw id. A message with no agentId
        // is shown as "[Unknown]". Lines are joined with '\n' and have no trailing newline. An
        // empty list gives an empty string.
        QCOMPARE(ReactionEngine::recentConversation(recent, {}), QStringLiteral("[gone] a\n[Unknown] b"));
        QCOMPARE(ReactionEngine::recentConversation({}, {}), QString());
    }

    void speakerPrompt()
    {
        // Only speakReason is set; every other intent field keeps its default in the golden file.
        AutonomousIntent intent;
        intent.speakReason = QStringLiteral("補足したい");
        const QString prompt
            = AutonomousSpeaker::speakerPrompt(agent(QStringLiteral("A"), QStringLiteral("Alice")),
                message(MessageRole::Agent, QString(800, QLatin1Char('t'))), intent,
                ConversationStyle::Converging);
        compareText(prompt, golden(QStringLiteral("speaker_prompt_converging.txt")));
    }

    void approvalPrompt()
    {
        AutonomousIntent high;
        high.speakUrgency = SpeakUrgency::high;
        high.speakReason = QStringLiteral("補足したい");
        AutonomousIntent medium;
        medium.speakUrgency = SpeakUrgency::medium;
        // Two candidates with different urgencies, and only the high one carries a reason, so the
        // golden file shows both the filled and the empty reason.
        const QList<AutonomousCandidate> candidates {
            {agent(QStringLiteral("A"), QStringLiteral("Alice")), high},
            {agent(QStringLiteral("B"), QStringLiteral("Bob")), medium}};
        const QString prompt = AutonomousSpeaker::approvalPrompt(
            candidates, message(MessageRole::Agent, QString(800, QLatin1Char('t'))));
        compareText(prompt, golden(QStringLiteral("approval_prompt.txt")));
    }

    void phasePromptShowsTheLastFiveMessages()
    {
        // Seven messages, so the first two fall outside the last five the test name refers to. The
        // window includes a 250-character CJK body, an emoji with a skin-tone modifier, and an
        // autonomous message.
        const QList<Message> messages {message(MessageRole::User, QStringLiteral("m0")),
            message(MessageRole::User, QStringLiteral("m1")),
            message(MessageRole::Agent, QString(250, QChar(0x4E00)), QStringLiteral("A")),
            message(MessageRole::User, QStringLiteral("Hello 👍🏽 there")),
            message(MessageRole::Autonomous, QStringLiteral("note")),
            message(MessageRole::Agent, QStringLiteral("a2"), QStringLiteral("A")),
            message(MessageRole::User, QStringLiteral("last"))};
        compareText(ContextManager::phasePrompt(ConversationStyle::Normal, messages),
            golden(QStringLiteral("phase_prompt.txt")));
    }
};

// Runs without a GUI application object. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestEnginePrompts)
#include "tst_EnginePrompts.moc"
