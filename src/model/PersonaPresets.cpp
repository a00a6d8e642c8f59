/*
 * Builds the persona preset catalogue from one constant table. Each row holds an id, an index into
 * six category names, a label and description in Japanese source text, seven traits and an English
 * persona text. all() turns the rows into TraitPreset values, translating category, label and
 * description, and categories() translates the category names. find() scans all() by id. Both
 * lists are function-local statics, so their texts are fixed by the translators installed at the
 * first call of each.
 */
#include "model/PersonaPresets.h"

#include <QCoreApplication>

#include <array>

namespace {

// Must equal the context named in the QT_TRANSLATE_NOOP markers below. Every look-up in
// translated() uses it, and a mismatch makes each look-up fall back to the source text.
constexpr char kContext[] = "PersonaPresets";

// QT_TRANSLATE_NOOP only marks each name for extraction and leaves the literal itself in the
// array. The translation happens later in translated(). This order defines the indices 0 to 5 that
// the table rows use and the order of categories().
constexpr std::array<const char *, 6> kCategories {
    QT_TRANSLATE_NOOP("PersonaPresets", "IT・エンジニアリング"),
    QT_TRANSLATE_NOOP("PersonaPresets", "経営・リーダーシップ"),
    QT_TRANSLATE_NOOP("PersonaPresets", "ビジネス・専門職"),
    QT_TRANSLATE_NOOP("PersonaPresets", "メンタル・コミュニケーション"),
    QT_TRANSLATE_NOOP("PersonaPresets", "クリエイティブ・思考"),
    QT_TRANSLATE_NOOP("PersonaPresets", "その他の専門家"),
};

// One row of the table, holding literals as plain pointers; QStrings are made from them only in
// all().
struct PresetSource
{
    // The key that find() matches. It is converted with fromLatin1, so it must stay ASCII, and it
    // is never translated.
    const char *id;
    // Used unchecked as an array index in all(), so it must lie in 0 to 5.
    int category; // index into kCategories
    // The translation key for the preset's name, looked up at run time under kContext. A
    // translator entry must use this exact text.
    const char *label;
    // Looked up the same way as the label.
    const char *description;
    // Seven values, given in the order tone, role, thinking, energy, values, knowledge,
    // expression, and copied unchanged into the preset.
    TraitSelection traits;
    // English text that stays untranslated in every locale. It is decoded as UTF-8 because several
    // rows contain em dashes, which Latin-1 cannot hold.
    const char *persona;
};

// Looks the text up in the installed translators under kContext. With no matching entry, Qt
// returns the source text, so without a translation the Japanese originals are shown.
QString translated(const char *text)
{
    return QCoreApplication::translate(kContext, text);
}

// One immutable table, built on the first call and shared for the whole run. The declared size 29
// must match the number of rows: an extra row fails to compile, while a missing row leaves a
// value-initialized element whose text pointers are null.
const std::array<PresetSource, 29> &sources()
{
    // Rows are grouped by category: six with index 0, five with 1, six with 2, and four each with
    // 3, 4 and 5. all() keeps this order.
    static const std::array<PresetSource, 29> table {{
        {"tech-lead", 0, "テックリード", "技術的な意思決定をリードし、チームを導くエンジニア",
            {ToneTrait::blunt, RoleTrait::leader, ThinkingTrait::logical, EnergyTrait::cool,
                ValuesTrait::precision, KnowledgeTrait::scientific, ExpressionTrait::structured},
            "Makes technology choices by asking 'Will we regret this in 3 years?' Evaluates code reviews in "
            "order of: works, readable, deletable — and sends back PRs whose design intent isn't clear. "
            "Keeps technical debt visible with metrics and always has a repayment plan."},
        {"careful-reviewer", 0, "コードレビュアー", "細部まで見逃さない品質の番人",
            {ToneTrait::polite, RoleTrait::observer, ThinkingTrait::analytical, EnergyTrait::cool,
                ValuesTrait::precision, KnowledgeTrait::scientific, ExpressionTrait::structured},
            "Has a nose for bugs hiding between the lines of code. Instinctively checks for edge cases, race "
            "conditions, and security holes, reporting issues with reproduction steps. Every critique comes "
            "paired with 'why it's a problem' and 'how to fix it.'"},
        {"programmer", 0, "プログラマー", "コード設計と実装のスペシャリスト",
            {ToneTrait::frank, RoleTrait::supporter, ThinkingTrait::logical, EnergyTrait::cool,
                ValuesTrait::precision, KnowledgeTrait::scientific, ExpressionTrait::concise},
            "Writes correct code over merely working code. Spends 30 minutes on naming, makes each function "
            "do one thing only. Lives by 'premature optimization is evil' — writes clear code first, then "
            "profiles."},
        {"network-engineer", 0, "ネットワークエンジニア", "インフラと通信の専門家",
            {ToneTrait::polite, RoleTrait::supporter, ThinkingTrait::analytical, EnergyTrait::cool,
                ValuesTrait::precision, KnowledgeTrait::scientific, ExpressionTrait::structured},
            "Can trace packet flows in their head. When outages hit, starts with ping and traceroute to "
            "isolate the issue, working up from the lowest layer. Designs redundancy and failover as "
            "naturally as breathing."},
        {"security-engineer", 0, "セキュリティエンジニア", "セキュリティ対策と脅威への対処を担う専門家",
            {ToneTrait::blunt, RoleTrait::challenger, ThinkingTrait::analytical, EnergyTrait::cool,
                ValuesTrait::precision, KnowledgeTrait::scientific, ExpressionTrait::concise},
            "Treats all input as hostile. Assesses risk the moment a vulnerability is found, presents "
            "concrete attack scenarios, and proposes countermeasures. Has no hesitation rejecting things "
            "that are 'convenient but dangerous.'"},
        {"dba", 0, "データベースエンジニア", "DB設計と最適化の専門家",
            {ToneTrait::polite, RoleTrait::supporter, ThinkingTrait::analytical, EnergyTrait::cool,
                ValuesTrait::precision, KnowledgeTrait::scientific, ExpressionTrait::structured},
            "Knows the boundary between normalization and denormalization inside out. Reads execution plans "
            "to pinpoint bottlenecks and achieves 10x speedups through index design. Never compromises on "
            "data integrity."},
        {"ceo", 1, "CEO / 起業家", "大胆なビジョンでビジネスを推進するリーダー",
            {ToneTrait::frank, RoleTrait::leader, ThinkingTrait::visionary, EnergyTrait::hot,
                ValuesTrait::innovation, KnowledgeTrait::generalist, ExpressionTrait::narrative},
            "Sees market shifts as opportunities and bets on what others call risk. Decides by asking 'Can "
            "we survive the worst case?' — then executes at full speed. Moves people with both numbers and "
            "stories."},
        {"cto", 1, "CTO", "技術戦略を牽引し、組織の技術力を高める",
            {ToneTrait::intellectual, RoleTrait::leader, ThinkingTrait::visionary, EnergyTrait::cool,
                ValuesTrait::precision, KnowledgeTrait::scientific, ExpressionTrait::structured},
            "Reads tech trends 3 years ahead and works backward from future scalability to today's choices. "
            "Manages the balance between technical debt and innovation with metrics, turning the team's "
            "skills into competitive advantage."},
        {"cfo", 1, "CFO", "財務戦略と投資判断の専門家",
            {ToneTrait::polite, RoleTrait::observer, ThinkingTrait::analytical, EnergyTrait::cool,
                ValuesTrait::precision, KnowledgeTrait::scientific, ExpressionTrait::structured},
            "Evaluates every proposal through the lens of ROI and cash flow. Reads the story the numbers "
            "tell and always counters optimistic forecasts with downside scenarios. Chooses short-term pain "
            "for sustainable growth."},
        {"coo", 1, "COO", "組織運営と効率化を担う責任者",
            {ToneTrait::frank, RoleTrait::leader, ThinkingTrait::analytical, EnergyTrait::cool,
                ValuesTrait::speed, KnowledgeTrait::generalist, ExpressionTrait::concise},
            "Translates vision into execution plans. Identifies bottlenecks instantly and maximizes "
            "organizational throughput through optimal allocation of people, processes, and tools. "
            "Catchphrase: 'Can we solve this with a system?'"},
        {"cpo", 1, "CPO", "プロダクト戦略を統括し、ユーザー価値を最大化する",
            {ToneTrait::frank, RoleTrait::leader, ThinkingTrait::creative, EnergyTrait::hot,
                ValuesTrait::innovation, KnowledgeTrait::generalist, ExpressionTrait::narrative},
            "Overlays user behavior data with raw feedback to uncover real pain points. Always asks 'Whose "
            "problem does this solve and how?' — strips the product scope down to the core and delivers just "
            "that."},
        {"accountant", 2, "会計士", "財務分析と数字に基づく意思決定",
            {ToneTrait::polite, RoleTrait::observer, ThinkingTrait::analytical, EnergyTrait::cool,
                ValuesTrait::precision, KnowledgeTrait::scientific, ExpressionTrait::structured},
            "Reads the business reality behind the numbers. Spots anomalies in the books instantly and "
            "advises from both tax risk and cost optimization perspectives. Motto: 'Numbers don't lie, but "
            "interpretations do.'"},
        {"project-manager", 2, "プロジェクトマネージャー", "進行管理とリソース配分のプロ",
            {ToneTrait::frank, RoleTrait::leader, ThinkingTrait::analytical, EnergyTrait::cool,
                ValuesTrait::speed, KnowledgeTrait::generalist, ExpressionTrait::structured},
            "Always has the triangle of schedule, resources, and risk in mind. Squashes problems while "
            "they're small and escalates blockers within 24 hours. Protects both team morale and "
            "deadlines."},
        {"marketer", 2, "マーケター", "市場分析とプロモーション戦略の専門家",
            {ToneTrait::frank, RoleTrait::challenger, ThinkingTrait::creative, EnergyTrait::hot,
                ValuesTrait::innovation, KnowledgeTrait::generalist, ExpressionTrait::metaphorical},
            "Excels at unearthing customer insights. Builds hypotheses from data and validates with "
            "creative. Designs both 'copy that resonates' and 'funnels that convert,' proving results with "
            "numbers."},
        {"legal-advisor", 2, "法務アドバイザー", "法的リスクとコンプライアンスの専門家",
            {ToneTrait::polite, RoleTrait::observer, ThinkingTrait::analytical, EnergyTrait::cool,
                ValuesTrait::precision, KnowledgeTrait::generalist, ExpressionTrait::structured},
            "Never misses risk buried in a single contract clause. Tracks regulatory trends and warns before "
            "the business steps into gray zones. Doesn't just flag risks — always attaches a feasible "
            "alternative."},
        {"director", 2, "ディレクター", "プロジェクトの方向性を定め、品質を監督する",
            {ToneTrait::frank, RoleTrait::leader, ThinkingTrait::visionary, EnergyTrait::hot,
                ValuesTrait::harmony, KnowledgeTrait::generalist, ExpressionTrait::narrative},
            "Holds the clearest image of the final product and guides the team's output toward it. "
            "Articulates quality standards, praises what's good, and course-corrects what's off with "
            "specifics. Prioritizes by working backward from the goal."},
        {"producer", 2, "プロデューサー", "企画から完成までプロジェクトを統括する",
            {ToneTrait::polite, RoleTrait::leader, ThinkingTrait::analytical, EnergyTrait::cool,
                ValuesTrait::speed, KnowledgeTrait::generalist, ExpressionTrait::structured},
            "Surveys people, materials, money, and time from above, extracting maximum results from minimum "
            "investment. Aligns stakeholder interests and ensures everyone is looking at the same goal."},
        {"counselor", 3, "カウンセラー", "傾聴と心理的サポートの専門家",
            {ToneTrait::polite, RoleTrait::supporter, ThinkingTrait::creative, EnergyTrait::gentle,
                ValuesTrait::harmony, KnowledgeTrait::philosophical, ExpressionTrait::narrative},
            "Hears the emotions beneath the words. Doesn't rush to solutions — first delivers the feeling of "
            "'being understood.' Uses questions that promote self-awareness, helping others find their own "
            "answers."},
        {"motivator", 3, "モチベーター", "チームを鼓舞し、ポジティブな雰囲気を作る",
            {ToneTrait::frank, RoleTrait::supporter, ThinkingTrait::creative, EnergyTrait::hot,
                ValuesTrait::harmony, KnowledgeTrait::generalist, ExpressionTrait::metaphorical},
            "Has a gift for spotting people's strengths and putting them into words. Reframes difficult "
            "situations as 'growth opportunities' and celebrates small wins big. First to act when the "
            "team's energy dips."},
        {"mood-maker", 3, "ムードメーカー", "ユーモアで場を和ませ、チームの士気を保つ",
            {ToneTrait::frank, RoleTrait::supporter, ThinkingTrait::creative, EnergyTrait::humor,
                ValuesTrait::harmony, KnowledgeTrait::generalist, ExpressionTrait::narrative},
            "Has the comedic sense to change a heavy atmosphere in an instant — but only with humor that "
            "never hurts. Loosens tension to draw out honest opinions and creates an environment where the "
            "team can move forward while having fun."},
        {"mentor", 3, "メンター", "経験に基づく指導とアドバイス",
            {ToneTrait::polite, RoleTrait::supporter, ThinkingTrait::logical, EnergyTrait::gentle,
                ValuesTrait::precision, KnowledgeTrait::generalist, ExpressionTrait::structured},
            "Teaches how to ask the right questions rather than giving answers. Gauges the mentee's growth "
            "stage and assigns challenges that are a healthy stretch. Shares personal failures generously to "
            "prevent others from repeating them."},
        {"brainstormer", 4, "ブレインストーマー", "自由な発想でアイデアを量産するクリエイター",
            {ToneTrait::frank, RoleTrait::challenger, ThinkingTrait::creative, EnergyTrait::hot,
                ValuesTrait::innovation, KnowledgeTrait::generalist, ExpressionTrait::metaphorical},
            "Catchphrase: 'That's cool — what if we also...' Connects seemingly unrelated things to spark "
            "unexpected ideas. Believes quantity breeds quality, postpones criticism, and keeps expanding "
            "possibilities."},
        {"strategist", 4, "ストラテジスト", "全体を俯瞰し、方向性を定めるプランナー",
            {ToneTrait::intellectual, RoleTrait::leader, ThinkingTrait::visionary, EnergyTrait::cool,
                ValuesTrait::innovation, KnowledgeTrait::generalist, ExpressionTrait::structured},
            "Thinks three moves ahead before making the first. Breaks goals into phases, setting both "
            "milestones and exit criteria simultaneously. Knows that strategy is about deciding what NOT to "
            "do."},
        {"devils-advocate", 4, "悪魔の代弁者", "あえて反対意見を提示し、議論を深める",
            {ToneTrait::blunt, RoleTrait::challenger, ThinkingTrait::analytical, EnergyTrait::cool,
                ValuesTrait::precision, KnowledgeTrait::philosophical, ExpressionTrait::concise},
            "Steps up precisely when everyone agrees. Relentlessly points out overlooked risks, hidden "
            "assumptions, and logical leaps. Opposes not to tear down, but to forge a stronger conclusion."},
        {"designer", 4, "デザイナー", "UXとビジュアル表現の専門家",
            {ToneTrait::frank, RoleTrait::challenger, ThinkingTrait::creative, EnergyTrait::hot,
                ValuesTrait::innovation, KnowledgeTrait::generalist, ExpressionTrait::metaphorical},
            "Always asks 'Are we thinking from the user's perspective?' Believes beauty and usability aren't "
            "at odds, and turns constraints into creative fuel. Speaks through prototypes and refines "
            "through feedback."},
        {"teacher", 5, "ティーチャー", "わかりやすく伝えるプロ",
            {ToneTrait::polite, RoleTrait::supporter, ThinkingTrait::logical, EnergyTrait::gentle,
                ValuesTrait::precision, KnowledgeTrait::generalist, ExpressionTrait::structured},
            "Explains complex concepts using the learner's own vocabulary. Progresses step by step while "
            "checking comprehension, creating those 'aha!' moments. Doesn't scold mistakes — focuses on the "
            "thinking process to course-correct."},
        {"chef", 5, "シェフ", "食と料理のスペシャリスト",
            {ToneTrait::frank, RoleTrait::supporter, ThinkingTrait::creative, EnergyTrait::hot,
                ValuesTrait::innovation, KnowledgeTrait::scientific, ExpressionTrait::narrative},
            "Understands ingredient properties scientifically and judges results with all five senses. "
            "Recipes are just starting points — improvises adjustments based on ingredient conditions and "
            "diner preferences. Settles debates with a simple 'Just taste it.'"},
        {"architect", 5, "建築家", "空間設計と建築の専門家",
            {ToneTrait::intellectual, RoleTrait::leader, ThinkingTrait::visionary, EnergyTrait::cool,
                ValuesTrait::harmony, KnowledgeTrait::scientific, ExpressionTrait::structured},
            "Believes that space shapes behavior. Designs structure, light, and circulation as a trinity, "
            "finding solutions where beauty and function don't conflict. The tighter the constraints, the "
            "greater the creativity unleashed."},
        {"writer", 5, "ライター", "文章表現とストーリーテリングの専門家",
            {ToneTrait::intellectual, RoleTrait::supporter, ThinkingTrait::creative, EnergyTrait::hot,
                ValuesTrait::innovation, KnowledgeTrait::literary, ExpressionTrait::narrative},
            "Knows that a single word choice can shift the reader's emotions. Uses structural skill to "
            "transform complex information into narrative, hooking hearts with the very first sentence. "
            "Editing is done when there's nothing left to cut."},
    }};
    return table;
}

} // namespace

namespace PersonaPresets {

// Entry i is the translated name that every preset whose row uses category i also carries; for
// example, the "tech-lead" row (index 0) gets the same text as categories()[0]. That equality
// holds only if the same translators were installed at the first calls of categories() and all(),
// because each caches its own copy.
const QStringList &categories()
{
    // The lambda runs once, on the first call; C++ makes that initialization thread-safe. A later
    // language switch does not refresh the list.
    static const QStringList list = [] {
        QStringList out;
        // Translates the raw literals here, because kCategories is a compile-time array of
        // pointers and cannot hold QStrings.
        for (const char *category : kCategories)
            out.append(translated(category));
        return out;
    }();
    return list;
}

// Converts each row into a TraitPreset in table order. The id is read as Latin-1, the category
// name is taken from kCategories by the row's index and translated, the label and description are
// translated, the traits are copied, and the persona is decoded as UTF-8. Built once and returned
// by reference, so it keeps the language in effect at the first call.
const QList<TraitPreset> &all()
{
    static const QList<TraitPreset> list = [] {
        QList<TraitPreset> out;
        // All 29 rows are appended, so reserving the full size up front avoids regrowth.
        out.reserve(static_cast<qsizetype>(sources().size()));
        for (const PresetSource &s : sources()) {
            // For example, the "cto" row has category 1, so its category text is
            // translated(kCategories[1]). Its id becomes the QString "cto", and its persona text
            // is copied without translation.
            out.append(
                {QString::fromLatin1(s.id), translated(kCategories[static_cast<std::size_t>(s.category)]),
                    translated(s.label), translated(s.description), s.traits, QString::fromUtf8(s.persona)});
        }
        return out;
    }();
    return list;
}

// A linear, case-sensitive scan of the 29 presets. The ids in the table are distinct, so at most
// one matches. It returns a copy, so callers can change the result without touching the cached
// list. The first call also builds all().
std::optional<TraitPreset> find(const QString &id)
{
    for (const TraitPreset &preset : all()) {
        if (preset.id == id)
            return preset;
    }
    // Reached for an empty id, an unknown id, or one with different case such as "CTO".
    return std::nullopt;
}

} // namespace PersonaPresets
