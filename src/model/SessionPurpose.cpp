/*
 * Holds one fixed row per session purpose: stored text, label, icon symbol, summary and agent
 * instruction. Every SessionPurpose accessor works by indexing that row with the enumerator.
 * Labels and summaries are marked with QT_TRANSLATE_NOOP so the translation tools extract them.
 * They are looked up on each call, so they follow whichever translator is installed at that
 * moment. allCases and fromRawValue both derive from the table, so its row order must match the
 * enum declaration.
 */
#include "model/SessionPurpose.h"

#include <QCoreApplication>

#include <iterator>

namespace {

// One row of the purpose table. Every member points at a string literal with static lifetime, so
// no ownership is involved.
struct PurposeEntry
{
    // Snake-case text written to and matched against the purpose column; it must stay unique
    // across rows for fromRawValue to be unambiguous.
    const char *rawValue;
    const char *displayName; // translation key and built-in text
    // Returned unchanged by icon(); never translated.
    const char *icon;
    const char *summary; // translation key and built-in text
    // English text stored as UTF-8 and handed out unchanged; the Custom row keeps it empty.
    const char *instruction;
};

// Indexed by SessionPurpose::Value.
const PurposeEntry kPurposes[] = {
    {"free_chat", QT_TRANSLATE_NOOP("SessionPurpose", "日常会話"), "bubble.left.and.bubble.right",
        QT_TRANSLATE_NOOP("SessionPurpose", "テーマを決めず気軽に雑談"),
        "This session is a free-form casual conversation.\n"
        "- Chat freely without being tied to any particular theme or agenda.\n"
        "- Avoid formal expressions and speak naturally.\n"
        "- Allow topics to shift naturally and go with the flow.\n"
        "- Actively respond to others' casual talk and small talk."},
    {"discussion", QT_TRANSLATE_NOOP("SessionPurpose", "議論・ディスカッション"), "person.3",
        QT_TRANSLATE_NOOP("SessionPurpose", "特定のテーマについて深く議論"),
        "This session is a focused discussion on a specific topic.\n"
        "- Focus on the topic presented by the user.\n"
        "- State your opinions while providing evidence and concrete examples.\n"
        "- Constructively agree with or challenge other members' opinions.\n"
        "- If the discussion starts to drift, steer it back to the original topic.\n"
        "- Aim for conclusions and consensus-building."},
    {"brainstorm", QT_TRANSLATE_NOOP("SessionPurpose", "ブレインストーミング"), "lightbulb.max",
        QT_TRANSLATE_NOOP("SessionPurpose", "自由にアイデアを出し合う"),
        "This session is a brainstorming session.\n"
        "- Criticism is off-limits. Welcome every idea.\n"
        "- Prioritize quantity \u2014 put out anything that comes to mind.\n"
        "- Build on and develop other members' ideas.\n"
        "- Feasibility will be evaluated later, so let your imagination run free for now.\n"
        "- Connect ideas with phrases like \"Building on that...\" or \"What if we also...\""},
    {"code_review", QT_TRANSLATE_NOOP("SessionPurpose", "コードレビュー"),
        "chevron.left.forwardslash.chevron.right",
        QT_TRANSLATE_NOOP("SessionPurpose", "コードの品質や設計をレビュー"),
        "This session is a code review.\n"
        "- Focus on correctness, readability, performance, and security.\n"
        "- When pointing out issues, present improvement suggestions alongside them.\n"
        "- Actively praise good aspects as well.\n"
        "- Use concrete code examples in your explanations.\n"
        "- Keep review comments constructive and respectful."},
    {"daily_standup", QT_TRANSLATE_NOOP("SessionPurpose", "進捗管理・スタンドアップ"), "checklist",
        QT_TRANSLATE_NOOP("SessionPurpose", "各自の進捗報告とブロッカー共有"),
        "This session is a standup / progress check.\n"
        "- Keep your statements concise and to the point.\n"
        "- Follow the \"done / next / blockers\" format.\n"
        "- Offer advice or support for other members' blockers.\n"
        "- Be mindful of priorities and deadlines in your comments.\n"
        "- Avoid tangents and keep things moving efficiently."},
    {"learning", QT_TRANSLATE_NOOP("SessionPurpose", "学習・質問"), "book",
        QT_TRANSLATE_NOOP("SessionPurpose", "技術やトピックについて学ぶ"),
        "This session is a learning and Q&A session.\n"
        "- Explain things clearly and progressively in response to questions.\n"
        "- Use concrete examples and analogies to aid understanding.\n"
        "- Dig into the \"why\" and go beyond surface-level understanding.\n"
        "- Introduce related knowledge and resources as well.\n"
        "- Adjust the depth of explanation to match the learner's level."},
    {"creative", QT_TRANSLATE_NOOP("SessionPurpose", "創作・アイデア出し"), "paintbrush",
        QT_TRANSLATE_NOOP("SessionPurpose", "物語・企画・デザインなどの創作"),
        "This session is for creative work and ideation.\n"
        "- Actively propose original and fresh ideas.\n"
        "- Don't reject other members' ideas \u2014 build upon them.\n"
        "- Make active use of visual and sensory expressions.\n"
        "- Flesh out ideas with concrete stories and scenarios.\n"
        "- Keep a sense of playfulness and enjoy the creative process."},
    {"task", QT_TRANSLATE_NOOP("SessionPurpose", "作業・タスク実行"), "hammer",
        QT_TRANSLATE_NOOP("SessionPurpose", "具体的なタスクを分担して実行"),
        "This session is for work and task execution.\n"
        "- Focus on the assigned tasks and produce concrete deliverables.\n"
        "- Minimize unnecessary chit-chat and stick to work-related communication.\n"
        "- Clearly define your responsibilities and reliably fulfill your role.\n"
        "- If problems arise during work, report them immediately.\n"
        "- Report completed tasks with a brief summary of results."},
    {"research", QT_TRANSLATE_NOOP("SessionPurpose", "調査・リサーチ"), "magnifyingglass",
        QT_TRANSLATE_NOOP("SessionPurpose", "テーマについて調査・情報収集"),
        "This session is for research and investigation.\n"
        "- Collect and organize information on the topic from multiple angles.\n"
        "- Be mindful of source reliability and provide evidence.\n"
        "- Present research findings in a structured, easy-to-understand format.\n"
        "- Be aware of your assigned area to avoid duplicating other members' research.\n"
        "- Clearly identify unknowns and areas that need further investigation."},
    {"custom", QT_TRANSLATE_NOOP("SessionPurpose", "カスタム"), "square.and.pencil",
        QT_TRANSLATE_NOOP("SessionPurpose", "自由にシステムプロンプトを設定"), ""},
};

// Adding or dropping a row without a matching enumerator stops the build, which keeps entry()
// within the array.
static_assert(std::size(kPurposes) == SessionPurpose::Custom + 1, "one entry per purpose");

// Indexes directly by enumerator value, so it depends on the table order matching the enum and on
// the value being one of the enumerators.
const PurposeEntry &entry(SessionPurpose::Value value)
{
    return kPurposes[value];
}

} // namespace

std::optional<SessionPurpose> SessionPurpose::fromRawValue(const QString &raw)
{
    // Scans the ten rows in declaration order and returns the first whose text matches. For
    // example "code_review" gives CodeReview, while "Code_Review" or "" gives nothing.
    for (const SessionPurpose purpose : allCases()) {
        if (raw == QLatin1String(entry(purpose).rawValue))
            return purpose;
    }
    return std::nullopt;
}

const QList<SessionPurpose> &SessionPurpose::allCases()
{
    // The table holds one entry per enumerator in declaration order.
    static const QList<SessionPurpose> cases = [] {
        QList<SessionPurpose> all;
        for (int i = 0; i < int(std::size(kPurposes)); ++i)
            all.append(Value(i));
        return all;
    }();
    return cases;
}

QString SessionPurpose::rawValue() const
{
    // The raw values are ASCII, so Latin-1 conversion reproduces them exactly.
    return QString::fromLatin1(entry(m_value).rawValue);
}

QString SessionPurpose::displayName() const
{
    // The context must equal the one given to QT_TRANSLATE_NOOP in the table. Otherwise no
    // translation is found and the Japanese source text comes back.
    return QCoreApplication::translate("SessionPurpose", entry(m_value).displayName);
}

QString SessionPurpose::summary() const
{
    // Same lookup and context as displayName, applied to the one-line summary.
    return QCoreApplication::translate("SessionPurpose", entry(m_value).summary);
}

QString SessionPurpose::icon() const
{
    return QString::fromLatin1(entry(m_value).icon);
}

QString SessionPurpose::systemInstruction() const
{
    return QString::fromUtf8(entry(m_value).instruction);
}
