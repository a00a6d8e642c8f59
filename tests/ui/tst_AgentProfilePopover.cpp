/*
 * Checks what the agent profile popover shows for a given agent. A bare agent gets only the
 * avatar, the name and a connector chip. A full agent also gets the model in the system's fixed
 * font, a persona chip, a description, trait chips in a fixed order and a web search badge. An
 * empty introduction falls back to the persona text, and long text wraps within the card's maximum
 * width instead of being cut. agentOn supplies the common base agent, and texts turns chips into
 * comparable strings.
 */
#include "ui/agents/AgentProfilePopover.h"
#include "ui/agents/AvatarView.h"
#include "ui/agents/ConnectorColor.h"
#include "ui/common/CapsuleLabel.h"
#include "ui/common/ThemeColors.h"

#include <QLabel>
#include <QFontDatabase>
#include <QTest>

namespace {

// Base agent with an id, a name, the given connector and the cat preset avatar; each test adds
// only the fields it checks.
Agent agentOn(const QString &connector)
{
    Agent agent;
    agent.id = QStringLiteral("A1");
    agent.name = QStringLiteral("さくら");
    agent.connector = connector;
    agent.avatar = AgentAvatar::preset(QStringLiteral("cat"));
    return agent;
}

// Collects the chip texts in their shown order, so the trait order can be compared as one list.
QStringList texts(const QList<CapsuleLabel *> &chips)
{
    QStringList out;
    for (CapsuleLabel *chip : chips)
        out.append(chip->text());
    return out;
}

} // namespace

class TestAgentProfilePopover : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bareAgentShowsAvatarNameAndConnectorOnly()
    {
        Agent agent = agentOn(QStringLiteral("api-local"));
        agent.model = QString(); // empty: like no model
        agent.introduction = QString(); // empty, and no persona text either
        AgentProfilePopover card(agent);
        QCOMPARE(card.avatarView()->avatar(), AgentAvatar::preset(QStringLiteral("cat")));
        QCOMPARE(card.avatarView()->width(), 64);
        QCOMPARE(card.nameLabel()->text(), QStringLiteral("さくら"));
        // An unrecognised connector command is shown as is, on a gray chip, and the card stays
        // within kMaxWidth.
        QCOMPARE(card.connectorChip()->text(), QStringLiteral("api-local"));
        QCOMPARE(card.connectorChip()->fill(), ThemeColors::current(ColorToken::Gray));
        QVERIFY(!card.modelLabel());
        QVERIFY(!card.personaChip());
        QVERIFY(!card.descriptionLabel());
        QVERIFY(card.traitChips().isEmpty());
        QVERIFY(!card.webSearchBadge());
        QVERIFY(card.width() <= AgentProfilePopover::kMaxWidth);
    }

    void everyPartShowsWithItsContent()
    {
        Agent agent = agentOn(QStringLiteral("claude"));
        agent.model = QStringLiteral("claude-sonnet-4-5");
        agent.personaName = QStringLiteral("参謀");
        agent.persona = QStringLiteral("冷静に全体を見渡す");
        agent.introduction = QStringLiteral("こんにちは、さくらです。");
        agent.webSearchEnabled = true;
        // Chosen in another order than shown.
        agent.traits.expression = ExpressionTrait::concise;
        agent.traits.tone = ToneTrait::polite;
        agent.traits.values = ValuesTrait::harmony;
        AgentProfilePopover card(agent);

        QCOMPARE(card.connectorChip()->text(), QStringLiteral("Claude Code"));
        // The chip's fill comes from connectorColor for the agent, which gives purple for this
        // connector.
        QCOMPARE(card.connectorChip()->fill(), connectorColor(agent));
        QCOMPARE(card.connectorChip()->fill(), ThemeColors::current(ColorToken::Purple));
        QVERIFY(card.modelLabel());
        QCOMPARE(card.modelLabel()->text(), QStringLiteral("claude-sonnet-4-5"));
        // The system's fixed font, as asked for; which face fontconfig then picks (and whether Qt
        // deems it fixed-pitch: it does not for Noto Sans Mono) is the machine's business.
        const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        QCOMPARE(card.modelLabel()->font().family(), fixed.family());
        QCOMPARE(card.modelLabel()->font().pixelSize(), 11);
        QCOMPARE(card.personaChip()->text(), QStringLiteral("参謀"));
        QCOMPARE(card.descriptionLabel()->text(), QStringLiteral("こんにちは、さくらです。"));
        // The traits are shown as tone, values and then expression, whatever order they were set
        // in.
        QCOMPARE(texts(card.traitChips()),
            (QStringList {Traits::displayName(ToneTrait::polite), Traits::displayName(ValuesTrait::harmony),
                Traits::displayName(ExpressionTrait::concise)}));
        QVERIFY(card.webSearchBadge());
        QCOMPARE(card.webSearchBadge()->text(), QStringLiteral("Web Search"));
        QCOMPARE(card.webSearchBadge()->textColour(), ThemeColors::current(ColorToken::Blue));
    }

    void emptyIntroductionFallsBackToThePersonaText()
    {
        Agent agent = agentOn(QStringLiteral("gemini"));
        agent.persona = QStringLiteral("好奇心旺盛な研究者");
        agent.introduction = QString();
        AgentProfilePopover card(agent);
        QCOMPARE(card.descriptionLabel()->text(), QStringLiteral("好奇心旺盛な研究者"));
        // A different connector maps to blue, and the persona text fills the description because
        // the introduction is empty.
        QCOMPARE(card.connectorChip()->fill(), ThemeColors::current(ColorToken::Blue));
    }

    void longTextWrapsWithinTheCardAndIsNeverCut()
    {
        Agent agent = agentOn(QStringLiteral("codex"));
        QString persona;
        // Twelve copies make a persona far longer than one line, so the card grows exactly to
        // kMaxWidth and must wrap the text.
        for (int i = 0; i < 12; ++i)
            persona += QStringLiteral("議論を整理し、論点をはっきりさせます。");
        agent.persona = persona;
        AgentProfilePopover card(agent);
        card.show();
        QCOMPARE(card.width(), AgentProfilePopover::kMaxWidth);
        QCOMPARE(card.descriptionLabel()->text(), persona);
        QVERIFY(card.descriptionLabel()->wordWrap());
        // The label got the height its wrapped text needs at the card's width.
        const QLabel *label = card.descriptionLabel();
        // Polled because the layout settles only after show. The label must be at least as tall as
        // its wrapped text needs at its width and more than four lines high.
        QTRY_VERIFY(label->height() >= label->heightForWidth(label->width()));
        QVERIFY(label->height() > 4 * label->fontMetrics().height());
    }
};

QTEST_MAIN(TestAgentProfilePopover)
#include "tst_AgentProfilePopover.moc"
