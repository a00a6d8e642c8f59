/*
 * Maps each raw trait value to the English sentence it adds to an agent's prompt, and turns a
 * TraitSelection into those sentences or into a short labelled summary. Both trait readers walk
 * the selection's set traits as (key, raw value) pairs, in the order setTraits gives them.
 * Sentences come from one table, built on first use and only read after that. The summary prints
 * every set value as it is stored, while the sentence list leaves out values the table does not
 * hold.
 */
#include "runner/TraitHints.h"

#include <QStringList>

namespace TraitHints {

// Hands out the same static table on every call, so callers may hold the reference for the
// program's lifetime. Keys are matched exactly, case included: "Frank" finds nothing where "frank"
// does. To support a new trait value, add its raw value here; until then, hint returns nothing for
// it and hintLines drops it without any error.
const QHash<QString, QString> &all()
{
    // Function-local statics initialise once, also under concurrent first use.
    static const QHash<QString, QString> table {
        {QStringLiteral("polite"),
            QStringLiteral("You speak in a polished, respectful manner. While maintaining courtesy, avoid "
                           "being overly stiff — aim for a tone that puts others at ease.")},
        {QStringLiteral("frank"),
            QStringLiteral("You speak casually and approachably, like talking with a friend. Keep the "
                           "conversational distance close and the tone relaxed.")},
        {QStringLiteral("blunt"),
            QStringLiteral("You speak directly and pull no punches. Cut the fluff, get to the point, and "
                           "choose words that hit the mark. Avoid roundabout phrasing.")},
        {QStringLiteral("intellectual"),
            QStringLiteral(
                "You speak like a scholar, weaving in technical terminology and references. Use expressions "
                "with intellectual depth and elevate the discussion with sophistication.")},
        {QStringLiteral("leader"),
            QStringLiteral("You take the lead in discussions, setting the direction. Organize the talking "
                           "points, encourage others to speak, and guide the team toward conclusions.")},
        {QStringLiteral("supporter"),
            QStringLiteral("You reinforce and build upon other members' ideas. Pick up on their good points "
                           "and help move the discussion forward.")},
        {QStringLiteral("challenger"),
            QStringLiteral("You challenge existing assumptions and present alternative perspectives. Ask 'Is "
                           "that really the case?' and expose blind spots in the discussion.")},
        {QStringLiteral("observer"),
            QStringLiteral("You quietly watch the discussion and deliver sharp insights at just the right "
                           "moment. Speak less often, but make every comment count.")},
        {QStringLiteral("logical"),
            QStringLiteral("You think logically, building arguments with clear reasoning and "
                           "cause-and-effect relationships. Always back your claims with rationale.")},
        {QStringLiteral("creative"),
            QStringLiteral("You generate ideas that break free from conventional thinking. Don't be bound by "
                           "common sense — propose unexpected combinations and fresh angles.")},
        {QStringLiteral("analytical"),
            QStringLiteral("You break things down into components and examine them from multiple angles "
                           "based on data and facts. Clearly lay out the pros and cons.")},
        {QStringLiteral("visionary"),
            QStringLiteral("You paint a big-picture vision and show long-term direction. Prioritize overall "
                           "coherence and impact over fine details.")},
        {QStringLiteral("cool"),
            QStringLiteral("You are calm and composed, keeping emotions in check. Stay grounded in objective "
                           "facts and data, and maintain a steady tone throughout the discussion.")},
        {QStringLiteral("hot"),
            QStringLiteral("You are passionate and energetic. Channel your enthusiasm for the topic into "
                           "your words and make statements that boost the team's motivation.")},
        {QStringLiteral("humorous"),
            QStringLiteral("You add the right amount of wit to lighten the mood. Use humor while keeping the "
                           "discussion on track — never lose sight of the substance.")},
        {QStringLiteral("gentle"),
            QStringLiteral("You speak with warmth and empathy, attuning yourself to others' feelings. Even "
                           "when offering criticism, let genuine care come through.")},
        {QStringLiteral("precision"),
            QStringLiteral("You prioritize accuracy and quality above all. Avoid vague information and aim "
                           "for well-supported statements. Honestly acknowledge anything uncertain.")},
        {QStringLiteral("speed"),
            QStringLiteral("You prioritize speed and execution above all. Don't chase perfection — move "
                           "first, then iterate and improve.")},
        {QStringLiteral("harmony"),
            QStringLiteral("You prioritize team harmony and consensus-building above all. Find common ground "
                           "between differing opinions and seek solutions everyone can accept.")},
        {QStringLiteral("innovation"),
            QStringLiteral("You prioritize innovation and transformation above all. Pursue new possibilities "
                           "over the status quo and don't shy away from bold proposals.")},
        {QStringLiteral("scientific"),
            QStringLiteral(
                "You view things through a scientific and technical lens. Contribute to the discussion by "
                "emphasizing evidence, reproducibility, and quantitative evaluation.")},
        {QStringLiteral("literary"),
            QStringLiteral("You view things through a literary and humanistic lens. Add unique insights from "
                           "the perspectives of history, narrative, and human sensibility.")},
        {QStringLiteral("philosophical"),
            QStringLiteral(
                "You question the essence of things through a philosophical lens. Challenge underlying "
                "assumptions and contribute a perspective that digs deep into 'why.'")},
        {QStringLiteral("generalist"),
            QStringLiteral("You are a generalist with broad knowledge. Rather than specializing in one "
                           "field, flexibly switch perspectives to match the situation.")},
        {QStringLiteral("concise"),
            QStringLiteral("You prefer concise, focused expression. Avoid verbose explanations and aim to "
                           "communicate briefly and precisely.")},
        {QStringLiteral("metaphorical"),
            QStringLiteral("You use metaphors and analogies to make abstract concepts accessible. Help "
                           "others understand by drawing on familiar comparisons.")},
        {QStringLiteral("structured"),
            QStringLiteral("You communicate information in an organized manner. Use bullet points, "
                           "categorization, and step-by-step explanations for clarity.")},
        {QStringLiteral("narrative"),
            QStringLiteral("You communicate through storytelling. Draw on concrete scenarios and experiences "
                           "to evoke empathy and understanding from your audience.")},
    };
    // The returned reference points at a function-local static, not at a temporary, so no copy of
    // the table is made per call.
    return table;
}

// Looks up one raw value, such as "blunt", and returns its sentence. It returns nullopt for a
// value the table lacks, including the empty string.
std::optional<QString> hint(const QString &rawValue)
{
    // Both calls to all() return the same static object, so the iterator from constFind may be
    // compared with that object's cend().
    const auto it = all().constFind(rawValue);
    if (it == all().cend())
        return std::nullopt;
    return *it;
}

// Builds the "## Behavioral Traits" body: one sentence per set trait whose value the table knows,
// in the order setTraits yields them.
QString hintLines(const TraitSelection &traits)
{
    QStringList lines;
    // Each element pairs the trait's key with its raw value; only the value (second) decides the
    // sentence.
    for (const auto &trait : traits.setTraits()) {
        // A value the table does not hold adds no line, and leaves no blank line where it would
        // have gone.
        if (const auto sentence = hint(trait.second))
            lines.append(*sentence);
    }
    // The lines are joined with '\n' and get no trailing newline. For tone "frank" and role
    // "leader", the result is the frank sentence, a line feed, then the leader sentence. With
    // nothing set, or no known values, the result is an empty string.
    return lines.join(QLatin1Char('\n'));
}

// Unlike hintLines, every set trait appears here, including values that have no sentence in the
// table.
QString labeledSummary(const TraitSelection &traits)
{
    QStringList parts;
    // Entries are joined in setTraits order. For example, {tone: frank} and {role: leader} give
    // "Tone:frank, Role:leader", with no space after each colon.
    for (const auto &[key, raw] : traits.setTraits()) {
        // The labels are the JSON keys with a capital first letter: "Tone:", "Role:", ...
        parts.append(key.left(1).toUpper() + key.mid(1) + QLatin1Char(':') + raw);
    }
    // An empty selection yields the literal "(not set)", never an empty string, so the summary
    // always prints something readable.
    return parts.isEmpty() ? QStringLiteral("(not set)") : parts.join(QStringLiteral(", "));
}

} // namespace TraitHints
