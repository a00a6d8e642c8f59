/*
 * Drives the agent-selection step of the session creation wizard through a WizardFixture and
 * checks both the view model and the widgets the step shows. Each test builds its own fixture,
 * adds agents and, where needed, credential files or a connectors row, then calls agentStep, which
 * opens the wizard and moves its model to the agent step. Clicks on cards and crown buttons go
 * through the model's selection and facilitator state, and the tests compare count text and
 * colour, button enabling, lock overlays and opacity against that state. The card and MarqueeLabel
 * tests build widgets directly to check trait columns, text cut with an ellipsis and the timing of
 * the scroll animation.
 */
#include "model/Connector.h"
#include "ui/WizardFixture.h"
#include "ui/common/ThemeColors.h"
#include "ui/sessions/AgentSelectionCard.h"
#include "ui/sessions/MarqueeLabel.h"
#include "ui/sessions/WizardAgentStep.h"

#include <QCursor>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVariantAnimation>

using Step = SessionCreationWizardViewModel::Step;

// Qt Test class: each private slot runs as one test case, and each slot ending in _data feeds rows
// to the slot of the same name without that suffix.
class TestWizardAgentStep : public QObject
{
    Q_OBJECT

private:
    // Opens the wizard on its agent step.
    static WizardAgentStep *agentStep(WizardFixture &f)
    {
        // Agents, credential files and connector rows are all added to the fixture before this
        // call in every test, since the step reads them when it is entered;
        // signingInShowsOnTheNextEntry shows that a later change is seen only on re-entry.
        f.open();
        f.wizard->model().setCurrentStep(Step::Agents);
        return f.wizard->agentStep();
    }

private Q_SLOTS:
    // With no agents the step shows only its empty state: no count, no clear button and no cards,
    // and the wizard's right button stays disabled because nothing can be chosen.
    void noAgentsShowsTheEmptyState()
    {
        WizardFixture f;
        WizardAgentStep *step = agentStep(f);
        QVERIFY(step->emptyState()->isVisible());
        QCOMPARE(step->emptyState()->findChild<QLabel *>(QStringLiteral("emptyText"))->text(),
            QStringLiteral("エージェントがまだ作成されていません"));
        QVERIFY(!step->countLabel()->isVisible());
        QVERIFY(!step->clearButton()->isVisible());
        QVERIFY(step->cards().isEmpty());
        QVERIFY(!f.wizard->rightButton()->isEnabled());
    }

    // Traces the selection and leader rules with agents A1, A2 and A3; the count reads
    // selected/total and its text colour changes from the secondary text token at zero to the
    // accent once anything is selected.
    void countClearAndCrownHandOver()
    {
        WizardFixture f;
        f.addAgent(QStringLiteral("A1"), QStringLiteral("アキラ"));
        f.addAgent(QStringLiteral("A2"), QStringLiteral("さくら"));
        f.addAgent(QStringLiteral("A3"), QStringLiteral("ハルト"));
        WizardAgentStep *step = agentStep(f);
        SessionCreationWizardViewModel &model = f.wizard->model();
        QVERIFY(!step->emptyState()->isVisible());
        QCOMPARE(step->cards().size(), 3);
        // Cards keep the order in which the agents were added, so index 1 is A2.
        QCOMPARE(step->cards().at(1)->nameLabel()->text(), QStringLiteral("さくら"));
        QCOMPARE(step->countLabel()->text(), QStringLiteral("0/3 選択中"));
        QCOMPARE(step->countLabel()->palette().color(QPalette::WindowText),
            ThemeColors::current(ColorToken::SecondaryText));
        QVERIFY(!step->clearButton()->isVisible());

        AgentSelectionCard *akira = step->card(QStringLiteral("A1"));
        AgentSelectionCard *sakura = step->card(QStringLiteral("A2"));
        AgentSelectionCard *haruto = step->card(QStringLiteral("A3"));
        // An unselected card hides both its crown and its check badge.
        QVERIFY(!akira->crownButton()->isVisible() && !akira->checkBadge()->isVisible());

        // The first chosen agent leads at once; a second one leaves the lead alone.
        QTest::mouseClick(sakura, Qt::LeftButton);
        QVERIFY(
            sakura->isSelected() && sakura->checkBadge()->isVisible() && sakura->crownButton()->isVisible());
        QVERIFY(sakura->isFacilitator());
        // The leader's crown shows the filled symbol; a selected card that does not lead, such as
        // akira below, shows the outline one.
        QCOMPARE(sakura->crownButton()->property("symbol").toString(), QStringLiteral("crown.fill"));
        QTest::mouseClick(akira, Qt::LeftButton);
        QCOMPARE(model.facilitatorId(), QStringLiteral("A2"));
        QCOMPARE(akira->crownButton()->property("symbol").toString(), QStringLiteral("crown"));
        // Two chosen, sakura then akira, gives 2/3; any selection also shows the clear button and
        // enables the right button.
        QCOMPARE(step->countLabel()->text(), QStringLiteral("2/3 選択中"));
        QCOMPARE(step->countLabel()->palette().color(QPalette::WindowText),
            ThemeColors::current(ColorToken::Accent));
        QVERIFY(step->clearButton()->isVisible());
        QVERIFY(f.wizard->rightButton()->isEnabled());

        // Letting the leader go hands the crown to the earliest-chosen remaining agent.
        QTest::mouseClick(haruto, Qt::LeftButton);
        // The order of choosing is now A2, A1, A3; letting A2 go leaves A1 and A3, and A1 was
        // chosen earlier, so it takes the crown.
        QTest::mouseClick(sakura, Qt::LeftButton);
        QVERIFY(!sakura->isSelected() && !sakura->crownButton()->isVisible());
        QCOMPARE(model.facilitatorId(), QStringLiteral("A1"));
        QVERIFY(akira->isFacilitator());

        // The crown switches the lead off without touching the selection; the next change
        // of the selection picks a leader again.
        QTest::mouseClick(akira->crownButton(), Qt::LeftButton);
        QCOMPARE(model.facilitatorId(), std::nullopt);
        QVERIFY(akira->isSelected());
        // selectedAgentIds keeps the order of choosing, A1 before A3, and is unchanged by the
        // crown click.
        QCOMPARE(model.selectedAgentIds(), QStringList({"A1", "A3"}));
        // A click on the crown of an agent that does not lead makes it the leader directly.
        QTest::mouseClick(haruto->crownButton(), Qt::LeftButton);
        QCOMPARE(model.facilitatorId(), QStringLiteral("A3"));
        // Haruto's crown a second time clears the lead again; selecting sakura is then a change of
        // selection, so a leader is picked anew: A1, the earliest chosen, not the just-clicked A2.
        QTest::mouseClick(haruto->crownButton(), Qt::LeftButton);
        QTest::mouseClick(sakura, Qt::LeftButton);
        QCOMPARE(model.facilitatorId(), QStringLiteral("A1"));

        // Clear empties both the selection and the leader, brings the count back to 0/3, hides the
        // clear button and disables the right button.
        QTest::mouseClick(step->clearButton(), Qt::LeftButton);
        QVERIFY(model.selectedAgentIds().isEmpty());
        QCOMPARE(model.facilitatorId(), std::nullopt);
        QCOMPARE(step->countLabel()->text(), QStringLiteral("0/3 選択中"));
        QVERIFY(!step->clearButton()->isVisible());
        QVERIFY(!f.wizard->rightButton()->isEnabled());
    }

    // Rows for whether a card is locked until sign-in, varied by command, credential file contents
    // and whether a connectors row of type api exists for the command.
    void signInLock_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("credential"); // file under the agents home, empty for none
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("apiConnector"); // a connectors row of type api for the command
        QTest::addColumn<bool>("locked");

        const QString codex = QStringLiteral(".codex/auth.json");
        const QString gemini = QStringLiteral(".gemini/oauth_creds.json");
        QTest::newRow("codex without credentials") << "codex"
                                                   << "" << QByteArray() << false << true;
        // These two codex rows bracket the size at which the credential file counts: 10 bytes
        // still locks the card, 11 bytes unlocks it.
        QTest::newRow("codex with 10 bytes") << "codex" << codex << QByteArray(10, 'x') << false << true;
        QTest::newRow("codex with 11 bytes") << "codex" << codex << QByteArray(11, 'x') << false << false;
        QTest::newRow("gemini without credentials") << "gemini"
                                                    << "" << QByteArray() << false << true;
        // For gemini a small JSON file at its credential path counts as signed in.
        QTest::newRow("gemini signed in")
            << "gemini" << gemini << QByteArray("{\"token\":1}") << false << false;
        // claude is not locked in these rows even with no credential file at all.
        QTest::newRow("claude") << "claude"
                                << "" << QByteArray() << false << false;
        // An api connector row for codex lifts the lock without any credential file.
        QTest::newRow("codex as an API connector") << "codex"
                                                   << "" << QByteArray() << true << false;
    }
    // A locked card reports needsAuth, shows its lock overlay and is dimmed to opacity 0.5; an
    // unlocked one has no opacity effect or one at 1.0. A click on a locked card selects nothing.
    void signInLock()
    {
        QFETCH(QString, command);
        QFETCH(QString, credential);
        QFETCH(QByteArray, content);
        QFETCH(bool, apiConnector);
        QFETCH(bool, locked);

        WizardFixture f;
        f.addAgent(QStringLiteral("A1"), QStringLiteral("コーデ"), command);
        // writeCredential is static and runs before agentStep, so the file exists when the step
        // first reads sign-in state.
        if (!credential.isEmpty())
            WizardFixture::writeCredential(credential, content);
        if (apiConnector) {
            Connector connector;
            connector.command = command;
            connector.path = QStringLiteral("/usr/bin/true");
            connector.detectedAt = QStringLiteral("2026-01-01T00:00:00Z");
            // command ties the row to the agent's connector and the api type is what the unlocked
            // row depends on; path and detectedAt only complete the row.
            connector.connectorType = ConnectorType::api;
            f.storage.manager().connectors().upsert(connector);
        }
        WizardAgentStep *step = agentStep(f);
        AgentSelectionCard *card = step->card(QStringLiteral("A1"));
        QCOMPARE(card->needsAuth(), locked);
        QCOMPARE(card->lockOverlay()->isVisible(), locked);
        auto *dim = qobject_cast<QGraphicsOpacityEffect *>(card->graphicsEffect());
        // A card with no graphics effect counts as fully opaque, so both forms of an unlocked card
        // pass.
        QCOMPARE(dim ? dim->opacity() : 1.0, locked ? 0.5 : 1.0);

        QTest::mouseClick(card, Qt::LeftButton);
        QCOMPARE(f.wizard->model().selectedAgentIds().isEmpty(), locked);
        QCOMPARE(card->isSelected(), !locked);
    }

    // Sign-in state is read when the step is entered, not watched while it is shown.
    void signingInShowsOnTheNextEntry()
    {
        WizardFixture f;
        f.addAgent(QStringLiteral("A1"), QStringLiteral("コーデ"), QStringLiteral("codex"));
        WizardAgentStep *step = agentStep(f);
        QVERIFY(step->card(QStringLiteral("A1"))->needsAuth());

        // The credential is written only after the step has already been shown locked.
        WizardFixture::writeCredential(QStringLiteral(".codex/auth.json"), QByteArray("{\"tokens\":{}}"));
        // Not while the step is shown...
        f.wizard->model().setTitle(QStringLiteral("x"));
        QVERIFY(step->card(QStringLiteral("A1"))->needsAuth());
        // ...but when it is entered again.
        QTest::mouseClick(f.wizard->leftButton(), Qt::LeftButton);
        QTest::mouseClick(f.wizard->rightButton(), Qt::LeftButton);
        QVERIFY(!step->card(QStringLiteral("A1"))->needsAuth());
        QVERIFY(!step->card(QStringLiteral("A1"))->lockOverlay()->isVisible());
    }

    // Traits split into two columns, tone and energy on the left and knowledge on the right; both
    // columns are hidden until hover but still take their space.
    void traitsShowUnderThePointerOnly()
    {
        Agent agent;
        agent.id = QStringLiteral("A1");
        agent.name = QStringLiteral("ミオ");
        agent.connector = QStringLiteral("claude");
        agent.traits.tone = ToneTrait(0);
        agent.traits.energy = EnergyTrait(1);
        agent.traits.knowledge = KnowledgeTrait(2);
        QWidget window;
        auto *card = new AgentSelectionCard(agent, false, Qt::blue, &window);
        window.resize(260, 240);
        card->resize(260, 240);
        // The pointer is elsewhere.
        QCursor::setPos(QPoint(700, 500));
        window.move(10, 10);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(card->leftTraits(),
            QStringList({Traits::displayName(ToneTrait(0)), Traits::displayName(EnergyTrait(1))}));
        QCOMPARE(card->rightTraits(), QStringList({Traits::displayName(KnowledgeTrait(2))}));
        QCOMPARE(card->leftColumn()->findChildren<QLabel *>().size(), 2);
        QVERIFY(!card->leftColumn()->isVisible() && !card->rightColumn()->isVisible());
        const QRect avatarBefore = card->findChild<QWidget *>(QStringLiteral("avatarArea"))->geometry();

        // setHovering is called directly, so the result does not depend on where the real pointer
        // is.
        card->setHovering(true);
        QVERIFY(card->leftColumn()->isVisible() && card->rightColumn()->isVisible());
        card->setHovering(false);
        // Hidden columns keep their space: the avatar never moves.
        QCOMPARE(card->findChild<QWidget *>(QStringLiteral("avatarArea"))->geometry(), avatarBefore);
        // The preset label stays hidden once hover ends.
        QVERIFY(!card->presetLabel()->isVisible());
    }

    // Cards of one row share a height whatever the script of their names and whether one shows
    // its introduction line; a cut name or line ends with "…".
    void cardsOfARowShareAHeightAndCutTextEndsWithAnEllipsis()
    {
        WizardFixture f;
        f.addAgent(QStringLiteral("A1"), QStringLiteral("さくら"));
        f.addAgent(QStringLiteral("A2"), QStringLiteral("Max"));
        f.addAgent(QStringLiteral("A3"), QStringLiteral("とても長い名前のエージェントでカードに収まらない"));
        WizardAgentStep *step = agentStep(f);
        // Selecting A1 makes its card show the introduction marquee line, which could make it
        // taller than the other cards of its row.
        f.wizard->model().toggleAgent(QStringLiteral("A1"));
        // Flushing layout requests lets the grid apply the size change from the selection before
        // heights are compared.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        AgentSelectionCard *sakura = step->card(QStringLiteral("A1"));
        AgentSelectionCard *max = step->card(QStringLiteral("A2"));
        QVERIFY(sakura->marquee() && sakura->marquee()->isVisible());
        // QTRY_COMPARE because the row height may settle only after further layout passes.
        QTRY_COMPARE(max->height(), sakura->height());
        // The same y shows that sakura and max sit in one row.
        QCOMPARE(max->y(), sakura->y());

        AgentSelectionCard *longName = step->card(QStringLiteral("A3"));
        // The long name is cut to the label width and ends with an ellipsis; the full name stays
        // in the tooltip and the cut text fits the width.
        QVERIFY(longName->nameLabel()->text().endsWith(QStringLiteral("…")));
        QCOMPARE(longName->nameLabel()->toolTip(), longName->agent().name);
        QVERIFY(longName->nameLabel()->fontMetrics().horizontalAdvance(longName->nameLabel()->text())
            <= longName->nameLabel()->width());
    }

    // A MarqueeLabel narrower than its text shows an ellipsis-cut version while still, the whole
    // text while hovered and scrolling, and the cut version again once back at offset zero.
    void aCutIntroductionLineEndsWithAnEllipsisUntilItScrolls()
    {
        const QString text
            = QStringLiteral("はじめまして。設計とレビューが得意で、長い議論でも要点をまとめます。");
        MarqueeLabel line(text);
        line.resize(120, line.height());
        QTextLayout layout(text, line.font());
        layout.beginLayout();
        // The label must be at least one laid-out text line tall, so the line is not clipped
        // vertically.
        QVERIFY(line.height() >= layout.createLine().height());
        layout.endLayout();
        QVERIFY(line.overflows());
        QVERIFY(line.shownText().endsWith(QStringLiteral("…")));
        QVERIFY(line.fontMetrics().horizontalAdvance(line.shownText()) <= line.width());
        line.show();
        line.setHovering(true);
        // QTRY_VERIFY waits for the running animation to move the offset below zero.
        QTRY_VERIFY(line.offset() < 0);
        QCOMPARE(line.shownText(), text);
        line.setHovering(false);
        QTRY_COMPARE(line.offset(), 0.0);
        QVERIFY(line.shownText().endsWith(QStringLiteral("…")));
        // Widened to 2000 px the text no longer overflows, so it is shown whole with no ellipsis.
        line.resize(2000, line.height());
        QCOMPARE(line.shownText(), text);
    }

    // Rows for which text the card's line shows: a present introduction wins over the persona, an
    // empty one hides the line altogether, and only text wider than the line overflows.
    void introductionLineScrollsOnlyWhenTooWide_data()
    {
        QTest::addColumn<std::optional<QString>>("introduction");
        QTest::addColumn<QString>("persona");
        QTest::addColumn<QString>("shown"); // empty: no line
        QTest::addColumn<bool>("overflows");

        const QString longText
            = QStringLiteral("はじめまして。設計とレビューが得意で、長い議論でも要点をまとめます。"
                             "どうぞよろしくお願いします。");
        QTest::newRow("long introduction") << std::optional<QString>(longText) << "p" << longText << true;
        QTest::newRow("short introduction") << std::optional<QString>(QStringLiteral("やあ")) << "p"
                                            << "やあ" << false;
        QTest::newRow("persona without introduction") << std::optional<QString>() << "静かな人"
                                                      << "静かな人" << false;
        // An introduction that is present but empty hides the persona too, so no line is built.
        QTest::newRow("empty introduction hides the persona") << std::optional<QString>(QString()) << "p"
                                                              << "" << false;
        QTest::newRow("neither") << std::optional<QString>() << ""
                                 << "" << false;
    }
    void introductionLineScrollsOnlyWhenTooWide()
    {
        QFETCH(std::optional<QString>, introduction);
        QFETCH(QString, persona);
        QFETCH(QString, shown);
        QFETCH(bool, overflows);

        Agent agent;
        agent.id = QStringLiteral("A1");
        agent.name = QStringLiteral("ミオ");
        agent.connector = QStringLiteral("claude");
        agent.introduction = introduction;
        agent.persona = persona;
        QWidget window;
        auto *card = new AgentSelectionCard(agent, false, Qt::blue, &window);
        // At 220 px the long text overflows while the short texts fit.
        card->resize(220, 240);
        window.resize(220, 240);
        // The line shows only while its card is selected, so the card is selected before it is
        // shown.
        card->setSelected(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        MarqueeLabel *line = card->marquee();
        if (shown.isEmpty()) {
            // No text means no MarqueeLabel at all, not a hidden one.
            QVERIFY(!line);
            return;
        }
        QVERIFY(line && line->isVisible());
        QCOMPARE(line->text(), shown);
        QCOMPARE(line->overflows(), overflows);
        card->setSelected(false);
        QVERIFY(!line->isVisible());
        card->setSelected(true);

        card->setHovering(true);
        // Hover starts at offset zero; the text holds still for the start delay before it moves.
        QCOMPARE(line->offset(), 0.0);
        if (!overflows) {
            QVERIFY(line->animation()->state() != QAbstractAnimation::Running);
            return;
        }
        // distance is how far the text must move left to bring its end into view; the animation
        // ends at minus that distance.
        const int distance = line->textWidth() - line->containerWidth();
        QCOMPARE(line->animation()->state(), QAbstractAnimation::Running);
        QCOMPARE(line->animation()->endValue().toReal(), qreal(-distance));
        // Duration is the travel time at kPixelsPerSecond plus the start delay in integer
        // milliseconds; with, say, distance 300, 50 px/s and an 800 ms delay it would be 300 ×
        // 1000 / 50 + 800 = 6800 ms.
        QCOMPARE(line->animation()->duration(),
            distance * 1000 / MarqueeLabel::kPixelsPerSecond + MarqueeLabel::kStartDelayMs);
        // The start is held for the delay's share of the run, then the text moves left.
        const qreal held = qreal(MarqueeLabel::kStartDelayMs) / line->animation()->duration();
        // At the fraction of the run taken by the delay the key value is still zero, so the held
        // start lasts exactly kStartDelayMs.
        QCOMPARE(line->animation()->keyValueAt(held).toReal(), 0.0);
        QTRY_VERIFY(line->offset() < 0);

        card->setHovering(false);
        // Leaving replaces the scroll with a return animation to zero lasting kReturnMs, rather
        // than playing the scroll backwards.
        QCOMPARE(line->animation()->endValue().toReal(), 0.0);
        QCOMPARE(line->animation()->duration(), MarqueeLabel::kReturnMs);
        QTRY_COMPARE(line->offset(), 0.0);
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs the slots in order.
QTEST_MAIN(TestWizardAgentStep)
#include "tst_WizardAgentStep.moc"
