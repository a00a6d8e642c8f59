/*
 * Data-driven QTest cases pin down the text parsers the engine runs on model answers: mention
 * detection in Orchestrator, routing decisions in FacilitatorRouter, reactions in ReactionEngine,
 * speaker approval in AutonomousSpeaker and phase words in ContextManager. Each *_data slot adds
 * rows pairing an answer with its expected result, and the slot of the same name fetches them,
 * calls the static parser against the shared five-member roster and compares. Results are
 * flattened to strings (ids joined by commas, "-" for absent) so that one QCOMPARE tells absent,
 * empty and filled lists apart. A last test feeds very large hostile inputs to every parser and
 * requires their fallbacks.
 */
#include "engine/AutonomousSpeaker.h"
#include "engine/ContextManager.h"
#include "engine/FacilitatorRouter.h"
#include "engine/Orchestrator.h"
#include "engine/ReactionEngine.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Sets only id, name and the facilitator flag; every other Agent field keeps its default, so rows
// that need a muted member set that afterwards.
Agent agent(const QString &id, const QString &name, bool facilitator = false)
{
    Agent a;
    a.id = id;
    a.name = name;
    a.isFacilitator = facilitator;
    return a;
}

// Facilitator "Mod", then Alice, Bob, Carol and a muted Dave.
QList<Agent> roster()
{
    // Dave is muted so that rows can show that both mention detection and keyword inference still
    // return muted members.
    Agent dave = agent(QStringLiteral("D"), QStringLiteral("Dave"));
    dave.isMuted = true;
    // The order is relied on throughout: the facilitator comes first, roster().mid(1, 3) yields
    // Alice, Bob and Carol for the approval tests, and expected id lists follow this order rather
    // than text order.
    return {agent(QStringLiteral("F"), QStringLiteral("Mod"), true),
        agent(QStringLiteral("A"), QStringLiteral("Alice")),
        agent(QStringLiteral("B"), QStringLiteral("Bob")),
        agent(QStringLiteral("C"), QStringLiteral("Carol")), dave};
}

// Keeps the agents' order, so a comparison checks both which members were found and the order they
// came back in.
QStringList ids(const QList<Agent> &agents)
{
    QStringList list;
    for (const Agent &a : agents)
        list.append(a.id);
    return list;
}

// "-" for an absent list, else the ids joined with ",".
QString listText(const std::optional<QStringList> &list)
{
    // Separates nullopt ("-") from an empty list (""); the rows "empty assignees array is absent"
    // and "unknown names leave an empty list" depend on that difference.
    return list ? list->join(QLatin1Char(',')) : QStringLiteral("-");
}

// A single high surrogate with no low half is invalid UTF-16; rows that embed it check that the
// parsers reject it or fall back instead of accepting it.
QString loneSurrogate()
{
    return QString(QChar(0xD800));
}

// Reason expected when parseRoutingDecision finds no usable object, no member name and no keyword,
// and so settles on discuss.
const QString kNoParse
    = QStringLiteral("Could not parse facilitator response; falling back to all-member discussion");
// Reason expected when the fallback picks discuss from the prose, either from a keyword or because
// three or more members are named.
const QString kKeywords = QStringLiteral("Inferred from facilitator response keywords (discuss)");

} // namespace

class TestEngineParsers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Expected rules: ids come back in roster order with each member once, names match
    // case-sensitively with no word-boundary check ("@Alicent" hits Alice), the facilitator is
    // found by name or by either facilitator word, and muted members count.
    void detectMentions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none") << QStringLiteral("hello Alice") << QStringList();
        QTest::newRow("roster order, not text order")
            << QStringLiteral("@Carol and @Alice") << QStringList {QStringLiteral("A"), QStringLiteral("C")};
        QTest::newRow("repeated once") << QStringLiteral("@Bob @Bob") << QStringList {QStringLiteral("B")};
        QTest::newRow("case-sensitive") << QStringLiteral("@alice") << QStringList();
        // The expected F before B follows roster order, although @Bob comes first in the text.
        QTest::newRow("facilitator word first") << QStringLiteral("@Bob @ファシリテーター")
                                                << QStringList {QStringLiteral("F"), QStringLiteral("B")};
        QTest::newRow("English facilitator word")
            << QStringLiteral("@Facilitator") << QStringList {QStringLiteral("F")};
        QTest::newRow("facilitator by name") << QStringLiteral("@Mod") << QStringList {QStringLiteral("F")};
        QTest::newRow("muted members are mentioned too")
            << QStringLiteral("@Dave") << QStringList {QStringLiteral("D")};
        QTest::newRow("no word boundary") << QStringLiteral("@Alicent") << QStringList {QStringLiteral("A")};
    }
    void detectMentions()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(ids(Orchestrator::detectMentions(text, roster())), expected);
    }

    // "@Alice" mentions both "Al" and "Alice" because a name matches as a prefix; "Bob Smith"
    // matches only when the whole name with its space follows the @, so "@Bob" alone finds nobody.
    void prefixNamesAndBlanks()
    {
        const QList<Agent> agents {agent(QStringLiteral("1"), QStringLiteral("Al")),
            agent(QStringLiteral("2"), QStringLiteral("Alice")),
            agent(QStringLiteral("3"), QStringLiteral("Bob Smith"))};
        QCOMPARE(ids(Orchestrator::detectMentions(QStringLiteral("@Alice, @Bob Smith"), agents)),
            (QStringList {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        QCOMPARE(ids(Orchestrator::detectMentions(QStringLiteral("@Bob"), agents)), QStringList());
        // Without a facilitator in the list the facilitator word mentions nobody.
        QCOMPARE(
            ids(Orchestrator::detectMentions(QStringLiteral("@ファシリテーター"), agents)), QStringList());
    }

    // Expected pipeline: take a fenced block, else cut from the first '{' to the last '}', and
    // accept an object whose action is a known lowercase string. Names map case-insensitively to
    // ids; an array holding a non-string is absent. If the object fails, the whole answer is
    // scanned for member names and keywords.
    void parseRoutingDecision_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("assignees");
        QTest::addColumn<QString>("reviewers");
        QTest::addColumn<QString>("chain");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("message"); // "-" for absent

        QTest::newRow("plain object")
            << QStringLiteral("{\"action\":\"assign\",\"assignees\":[\"Bob\"],\"reason\":\"r\"}") << "assign"
            << "B"
            << "-"
            << "-"
            << "r"
            << "-";
        // Prose around the fence is ignored, "alice" and "BOB" resolve despite their case, and the
        // unknown "Nobody" is dropped while Bob and Carol stay in roster order.
        QTest::newRow("fenced block between prose") << QStringLiteral(
            "Sure.\n```json\n{\"action\": \"review\", \"assignees\": [\"alice\"], \"reviewers\": "
            "[\"BOB\", \"Nobody\", \"Carol\"], \"reason\": \"x\"}\n```\nDone.")
                                                    << "review"
                                                    << "A"
                                                    << "B,C"
                                                    << "-"
                                                    << "x"
                                                    << "-";
        // Unlike mentions, a chain keeps the answer's order and repeats, and an empty reason
        // string is kept as "".
        QTest::newRow("chain keeps order and repeats") << QStringLiteral(
            "{\"action\":\"chain\",\"chain\":[\"Carol\",\"Alice\",\"Carol\"],\"reason\":\"\"}")
                                                       << "chain"
                                                       << "-"
                                                       << "-"
                                                       << "C,A,C"
                                                       << ""
                                                       << "-";
        QTest::newRow("empty assignees array is absent")
            << QStringLiteral("{\"action\":\"assign\",\"assignees\":[],\"reason\":\"r\"}") << "assign"
            << "-"
            << "-"
            << "-"
            << "r"
            << "-";
        // A non-empty array with no known name gives an empty list rather than nullopt, which is
        // how this row differs from the empty-array row.
        QTest::newRow("unknown names leave an empty list")
            << QStringLiteral("{\"action\":\"assign\",\"assignees\":[\"Zed\"],\"reason\":\"r\"}") << "assign"
            << ""
            << "-"
            << "-"
            << "r"
            << "-";
        // One non-string element makes the whole array absent, so Bob is not kept either.
        QTest::newRow("array with a number is absent")
            << QStringLiteral("{\"action\":\"assign\",\"assignees\":[\"Bob\",1],\"reason\":\"r\"}")
            << "assign"
            << "-"
            << "-"
            << "-"
            << "r"
            << "-";
        // The message is kept verbatim, spaces included, while a numeric reason becomes the empty
        // string.
        QTest::newRow("message and non-string reason")
            << QStringLiteral("{\"action\":\"self\",\"reason\":5,\"messageToAssignees\":\"  do it \"}")
            << "self"
            << "-"
            << "-"
            << "-"
            << ""
            << "  do it ";
        QTest::newRow("braces cut prose around the object")
            << QStringLiteral("I think {\"action\":\"vote\",\"reason\":\"compare\"} is best") << "vote"
            << "-"
            << "-"
            << "-"
            << "compare"
            << "-";
        // "Assign" is not accepted as an action, so the keyword fallback finds Bob in the raw text
        // and the reason names him after the arrow.
        QTest::newRow("capitalised action falls back on the whole answer")
            << QStringLiteral("{\"action\":\"Assign\",\"assignees\":[\"Bob\"],\"reason\":\"r\"}") << "assign"
            << "B"
            << "-"
            << "-"
            << "Inferred from facilitator response keywords → Bob"
            << "-";
        QTest::newRow("prose says everyone discusses")
            << QStringLiteral("Let everyone share their view.") << "discuss"
            << "-"
            << "-"
            << "-" << kKeywords << "-";
        // Two named members give assign with ids in roster order, A,C, and the reason joins their
        // names with ", ".
        QTest::newRow("prose names two members, roster order")
            << QStringLiteral("Carol and Alice should answer") << "assign"
            << "A,C"
            << "-"
            << "-"
            << "Inferred from facilitator response keywords → Alice, Carol"
            << "-";
        // Three named members turn the fallback to discuss instead of an assignment.
        QTest::newRow("prose names three members") << QStringLiteral("Alice, Bob, Carol") << "discuss"
                                                   << "-"
                                                   << "-"
                                                   << "-" << kKeywords << "-";
        QTest::newRow("prose names a muted member") << QStringLiteral("Dave knows") << "assign"
                                                    << "D"
                                                    << "-"
                                                    << "-"
                                                    << "Inferred from facilitator response keywords → Dave"
                                                    << "-";
        // The facilitator's own name is not counted as an assignee, so nothing is inferred and the
        // no-parse reason is used.
        QTest::newRow("prose names only the facilitator") << QStringLiteral("Mod will answer") << "discuss"
                                                          << "-"
                                                          << "-"
                                                          << "-" << kNoParse << "-";
        QTest::newRow("blank answer") << QStringLiteral("   \n") << "discuss"
                                      << "-"
                                      << "-"
                                      << "-" << kNoParse << "-";
        // With no action the object fails, and the fallback scans the raw text, finding "Bob"
        // inside the reason value.
        QTest::newRow("object without action") << QStringLiteral("{\"reason\":\"Bob\"}") << "assign"
                                               << "B"
                                               << "-"
                                               << "-"
                                               << "Inferred from facilitator response keywords → Bob"
                                               << "-";
        // An empty object or a bare array has neither an action nor a name, so only the no-parse
        // fallback remains.
        QTest::newRow("empty object") << QStringLiteral("{}") << "discuss"
                                      << "-"
                                      << "-"
                                      << "-" << kNoParse << "-";
        QTest::newRow("array, not object") << QStringLiteral("[\"self\"]") << "discuss"
                                           << "-"
                                           << "-"
                                           << "-" << kNoParse << "-";
        QTest::newRow("action not a string") << QStringLiteral("{\"action\":1}") << "discuss"
                                             << "-"
                                             << "-"
                                             << "-" << kNoParse << "-";
        // Going by the row name, the two fenced bodies are joined into text that is not a single
        // object, and neither action survives.
        QTest::newRow("two fenced blocks are joined and fail") << QStringLiteral(
            "```json\n{\"action\":\"self\",\"reason\":\"a\"}\n```\nor\n```\n{\"action\":\"vote\","
            "\"reason\":\"b\"}\n```") << "discuss"
                                                               << "-"
                                                               << "-"
                                                               << "-" << kNoParse << "-";
        // A '}' that comes before the '{' means no cut is made, so the whole text reaches the
        // fallback, which finds Bob.
        QTest::newRow("reversed braces stay whole") << QStringLiteral("} Bob {") << "assign"
                                                    << "B"
                                                    << "-"
                                                    << "-"
                                                    << "Inferred from facilitator response keywords → Bob"
                                                    << "-";
        // Three openings with no closing brace leave nothing to cut or parse, and no name appears,
        // so discuss with the no-parse reason.
        QTest::newRow("unbalanced braces") << QStringLiteral("{{{\"action\":\"self\"") << "discuss"
                                           << "-"
                                           << "-"
                                           << "-" << kNoParse << "-";
        QTest::newRow("unclosed fence keeps the text") << QStringLiteral("```json") << "discuss"
                                                       << "-"
                                                       << "-"
                                                       << "-" << kNoParse << "-";
        // The invalid UTF-16 spoils the object, but the fallback still finds Bob in the text after
        // it.
        QTest::newRow("lone surrogate") << QStringLiteral("{\"action\":\"self\",\"reason\":\"")
                + loneSurrogate() + QStringLiteral("\"} Bob")
                                        << "assign"
                                        << "B"
                                        << "-"
                                        << "-"
                                        << "Inferred from facilitator response keywords → Bob"
                                        << "-";
    }
    void parseRoutingDecision()
    {
        QFETCH(QString, answer);
        QFETCH(QString, action);
        QFETCH(QString, assignees);
        QFETCH(QString, reviewers);
        QFETCH(QString, chain);
        QFETCH(QString, reason);
        QFETCH(QString, message);
        // Every row uses the standard roster; the action is compared by its raw string value.
        const RoutingDecision decision = FacilitatorRouter::parseRoutingDecision(answer, roster());
        QCOMPARE(decision.action.rawValue(), action);
        QCOMPARE(listText(decision.assignees), assignees);
        QCOMPARE(listText(decision.reviewers), reviewers);
        QCOMPARE(listText(decision.chain), chain);
        QCOMPARE(decision.reason, reason);
        QCOMPARE(decision.messageToAssignees.value_or(QStringLiteral("-")), message);
    }

    // "bob" matches both Bob and the added "BOB"; the expected "B" shows that the member earlier
    // in the list wins.
    void duplicateNamesResolveToTheFirstMember()
    {
        QList<Agent> agents = roster();
        agents.append(agent(QStringLiteral("B2"), QStringLiteral("BOB")));
        const RoutingDecision decision = FacilitatorRouter::parseRoutingDecision(
            QStringLiteral("{\"action\":\"assign\",\"assignees\":[\"bob\"],\"reason\":\"\"}"), agents);
        QCOMPARE(listText(decision.assignees), QStringLiteral("B"));
    }

    // Expected rules: nullopt when no JSON object can be read; a reaction only from an allowed
    // set; want_to_speak only as a true boolean; an unknown or missing urgency gives low.
    void parseReactionResponse_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("reaction"); // "-" for none
        QTest::addColumn<bool>("wantToSpeak");
        QTest::addColumn<QString>("urgency");
        QTest::addColumn<QString>("reason");

        QTest::newRow("fenced object") << QStringLiteral(
            "```json\n{\"reaction\": \"👍\", \"want_to_speak\": true, \"speak_urgency\": \"high\", "
            "\"speak_reason\": \"x\"}\n```")
                                       << true << "👍" << true << "high"
                                       << "x";
        // Of several objects, the last one holding a known key is used, so the reaction from the
        // first object is not merged in.
        QTest::newRow("last object with a known key wins") << QStringLiteral(
            "First {\"reaction\":\"🔥\"} then {\"other\":1} and {\"want_to_speak\":true} end")
                                                           << true << "-" << true << "low"
                                                           << "";
        // The string "null", JSON null and "" all leave the reaction absent.
        QTest::newRow("null text") << QStringLiteral("{\"reaction\":\"null\"}") << true << "-" << false
                                   << "low"
                                   << "";
        QTest::newRow("json null") << QStringLiteral("{\"reaction\":null}") << true << "-" << false << "low"
                                   << "";
        QTest::newRow("empty emoji") << QStringLiteral("{\"reaction\":\"\"}") << true << "-" << false << "low"
                                     << "";
        // A trailing U+FE0F is stripped from the thumbs-up, which then matches.
        QTest::newRow("variation selector removed")
            << QStringLiteral("{\"reaction\":\"👍\uFE0F\"}") << true << "👍" << false << "low"
            << "";
        // The heart is accepted only together with U+FE0F: kept as given here, while the bare
        // U+2764 in the next row is rejected.
        QTest::newRow("heart keeps its selector")
            << QStringLiteral("{\"reaction\":\"\u2764\uFE0F\"}") << true << "\u2764\uFE0F" << false << "low"
            << "";
        QTest::newRow("bare heart is not in the set")
            << QStringLiteral("{\"reaction\":\"\u2764\"}") << true << "-" << false << "low"
            << "";
        // A skin-tone modifier makes the emoji unknown, so the reaction is dropped rather than
        // trimmed.
        QTest::newRow("skin tone discarded")
            << QStringLiteral("{\"reaction\":\"👍🏻\"}") << true << "-" << false << "low"
            << "";
        // The string "true" is not a boolean, so wantToSpeak stays false, and the unknown "urgent"
        // gives low.
        QTest::newRow("unknown urgency and string boolean") << QStringLiteral(
            "{\"reaction\":\"🤔\",\"want_to_speak\":\"true\",\"speak_urgency\":\"urgent\"}")
                                                            << true << "🤔" << false << "low"
                                                            << "";
        QTest::newRow("medium") << QStringLiteral("{\"want_to_speak\":false,\"speak_urgency\":\"medium\"}")
                                << true << "-" << false << "medium"
                                << "";
        // An object that is the whole text is readable even without reaction or want_to_speak, and
        // its speak_reason is kept.
        QTest::newRow("whole text object without the keys")
            << QStringLiteral("{\"speak_reason\":\"r\"}") << true << "-" << false << "low"
            << "r";
        // A stray '}' ahead of the object makes the whole answer unreadable although a valid
        // object follows.
        QTest::newRow("stray closing brace first")
            << QStringLiteral("} {\"reaction\":\"👍\"}") << false << "-" << false << "low"
            << "";
        QTest::newRow("prose") << QStringLiteral("I like it") << false << "-" << false << "low"
                               << "";
        // An unclosed fence still lets the object after it be read.
        QTest::newRow("unterminated fence")
            << QStringLiteral("```json\n{\"reaction\":\"👍\"}") << true << "👍" << false << "low"
            << "";
        // A '{' inside a string value does not stop the object from being read, and speak_reason
        // keeps the brace.
        QTest::newRow("braces in strings count")
            << QStringLiteral("{\"speak_reason\":\"a { b\",\"reaction\":\"👍\"}") << true << "👍" << false
            << "low"
            << "a { b";
        QTest::newRow("lone surrogate")
            << QStringLiteral("{\"reaction\":\"") + loneSurrogate() + QStringLiteral("\"}") << false << "-"
            << false << "low"
            << "";
    }
    void parseReactionResponse()
    {
        QFETCH(QString, answer);
        QFETCH(bool, readable);
        QFETCH(QString, reaction);
        QFETCH(bool, wantToSpeak);
        QFETCH(QString, urgency);
        QFETCH(QString, reason);
        const std::optional<AutonomousIntent> intent = ReactionEngine::parseReactionResponse(answer);
        QCOMPARE(intent.has_value(), readable);
        // An unreadable answer has no fields to check, so only readability is compared.
        if (!intent)
            return;
        QCOMPARE(intent->reaction.value_or(QStringLiteral("-")), reaction);
        QCOMPARE(intent->wantToSpeak, wantToSpeak);
        QCOMPARE(SpeakUrgencies::rawValue(intent->speakUrgency), urgency);
        QCOMPARE(intent->speakReason, reason);
    }

    // Expected rules: names map case-insensitively to candidates, results keep candidate order,
    // unknown names are skipped, an empty array approves nobody, and an answer with no readable
    // array of names approves every candidate.
    void parseFacilitatorApproval_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("approved");
        const QStringList all {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        QTest::newRow("fenced, capitals")
            << QStringLiteral("```json\n[\"BOB\"]\n```") << QStringList {QStringLiteral("B")};
        QTest::newRow("given order, unknown ignored") << QStringLiteral(
            "[\"Carol\",\"Zed\",\"Alice\"]") << QStringList {QStringLiteral("A"), QStringLiteral("C")};
        QTest::newRow("empty array approves nobody") << QStringLiteral("[]") << QStringList();
        // A name array nested inside an object in prose is still found.
        QTest::newRow("array inside an object")
            << QStringLiteral("Sure: {\"approved\": [\"Alice\"]}") << QStringList {QStringLiteral("A")};
        QTest::newRow("prose approves all") << QStringLiteral("Everyone may speak") << all;
        // An array of numbers holds no names, so it counts as unreadable and approves all.
        QTest::newRow("numbers approve all") << QStringLiteral("[1, 2]") << all;
        QTest::newRow("reversed brackets approve all") << QStringLiteral("] Alice [") << all;
        QTest::newRow("unbalanced brackets approve all") << QStringLiteral("[[\"Alice\"") << all;
        QTest::newRow("lone surrogate approves all")
            << QStringLiteral("[\"") + loneSurrogate() + QStringLiteral("\"]") << all;
    }
    void parseFacilitatorApproval()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, approved);
        QList<AutonomousCandidate> candidates;
        // Alice, Bob and Carol each become a candidate with a default intent; the facilitator and
        // Dave are left out.
        for (const Agent &a : roster().mid(1, 3))
            candidates.append({a, AutonomousIntent()});
        QStringList result;
        for (const AutonomousCandidate &c : AutonomousSpeaker::parseFacilitatorApproval(answer, candidates))
            result.append(c.agent.id);
        QCOMPARE(result, approved);
    }

    // Expected rules: one style word, trimmed of whitespace including U+3000 and lowercased;
    // punctuation, extra words, other scripts and an empty answer all give nullopt.
    void parsePhase_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("style"); // "-" for none
        QTest::newRow("word") << QStringLiteral("casual") << "casual";
        QTest::newRow("capital and line break") << QStringLiteral("Deep\n") << "deep";
        QTest::newRow("ideographic space") << QStringLiteral("\u3000converging ") << "converging";
        QTest::newRow("full stop") << QStringLiteral("deep.") << "-";
        QTest::newRow("phrase") << QStringLiteral("converging phase") << "-";
        QTest::newRow("Japanese") << QStringLiteral("収束") << "-";
        QTest::newRow("empty") << QString() << "-";
    }
    void parsePhase()
    {
        QFETCH(QString, answer);
        QFETCH(QString, style);
        const std::optional<ConversationStyle> parsed = ContextManager::parsePhase(answer);
        QCOMPARE(parsed ? parsed->rawValue() : QStringLiteral("-"), style);
    }

    // Hostile answers end in a fallback without a crash, in linear time.
    void hostileAnswers()
    {
        // A mebichar of '{', one of '[', half a mebichar of '}' then of '{', a fence opener with
        // 2^18 backticks, and 65536 lone low surrogates before a valid reaction object.
        const QStringList answers {QString(1 << 20, QLatin1Char('{')), QString(1 << 20, QLatin1Char('[')),
            QString(1 << 19, QLatin1Char('}')) + QString(1 << 19, QLatin1Char('{')),
            QStringLiteral("```") + QString(1 << 18, QLatin1Char('`')),
            QString(1 << 16, QChar(0xDC00)) + QStringLiteral("{\"reaction\":\"👍\"}")};
        // One candidate, Alice, so approving all is a result of size 1.
        QList<AutonomousCandidate> candidates {{roster().at(1), AutonomousIntent()}};
        for (const QString &answer : answers) {
            QCOMPARE(
                FacilitatorRouter::parseRoutingDecision(answer, roster()).action, RoutingAction::Discuss);
            // Only the surrogate-led input may yield a reaction, since a readable object follows
            // the surrogates.
            QVERIFY(!ReactionEngine::parseReactionResponse(answer).has_value()
                || answer.startsWith(QChar(0xDC00)));
            // None of these answers is a readable name array, so the single candidate is approved.
            QCOMPARE(AutonomousSpeaker::parseFacilitatorApproval(answer, candidates).size(), 1);
            QVERIFY(!ContextManager::parsePhase(answer));
        }
    }
};

// Runs the tests under a QCoreApplication; the parsers need no GUI.
QTEST_GUILESS_MAIN(TestEngineParsers)
#include "tst_EngineParsers.moc"
