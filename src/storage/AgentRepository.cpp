/*
 * Maps Agent values to and from rows of the agents table through the repository's database. Insert
 * and update bind the same twenty fields from one helper, so both SQL column lists must follow
 * that helper's order. Reads go through agentFromRow, which gives each column its own fallback.
 * Removal first clears or deletes every row elsewhere that names the agent, then deletes the agent
 * row, all inside one transaction. Connector moves and vacation toggles are single UPDATE
 * statements.
 */
#include "storage/AgentRepository.h"

namespace {

// Every write stores this one border style, whatever the agent holds, so the avatar_border_style
// column never carries a per-agent value.
const QString kBorderStyle = QStringLiteral("solid");

// The 20 values written by both insert and update, in column order.
SQLiteParams sharedParameters(const Agent &agent)
{
    // The order here is the contract: insert binds these between id and created_at, and update
    // binds them before the id of its WHERE clause. Adding a field means adding it here and to
    // both column lists at the same position.
    return {
        SQLiteValue::text(agent.name),
        SQLiteValue::text(agent.connector),
        SQLiteValue::text(agent.persona),
        SQLiteValue::text(agent.personaName),
        SQLiteValue::boolean(agent.isFacilitator),
        SQLiteValue::text(agent.traits.toJsonText()),
        SQLiteValue::text(agent.avatar.toJsonText()),
        SQLiteValue::text(agent.avatar.backgroundColorHex()),
        SQLiteValue::text(kBorderStyle),
        SQLiteValue::optionalText(agent.model),
        SQLiteValue::boolean(agent.webSearchEnabled),
        SQLiteValue::boolean(agent.bashToolEnabled),
        SQLiteValue::text(agent.codexSandboxMode),
        SQLiteValue::text(agent.geminiApprovalMode),
        SQLiteValue::optionalText(agent.effort),
        SQLiteValue::boolean(agent.isOnVacation),
        SQLiteValue::boolean(agent.memoryEnabled),
        SQLiteValue::boolean(agent.showIntermediateMessages),
        SQLiteValue::optionalText(agent.introduction),
        SQLiteValue::optionalText(agent.presetId),
    };
}

// True only for the integer 1: flags stored as 2 or as text read false.
bool exactlyOne(const SQLiteRow &row, const QString &column)
{
    // A missing or NULL column gives no integer, and an empty optional never equals 1, so it reads
    // false, as 0 does.
    return Row::optionalInteger(row, column) == 1;
}

} // namespace

QStringList AgentRepository::namesUsingConnector(const QString &command) const
{
    // Ties in created_at come back in whatever order SQLite yields them, since the query sorts on
    // that column alone.
    QStringList names;
    for (const SQLiteRow &row : db().query(
             QStringLiteral("SELECT name FROM agents WHERE connector = ? ORDER BY created_at ASC"),
             {SQLiteValue::text(command)}))
        names.append(Row::text(row, QStringLiteral("name")));
    return names;
}

void AgentRepository::moveToConnector(const QString &from, const QString &to)
{
    // Matches on exact connector text. Agents already on `to` are untouched, and a `from` that no
    // agent uses changes no row.
    db().execute(QStringLiteral("UPDATE agents SET connector = ? WHERE connector = ?"),
        {SQLiteValue::text(to), SQLiteValue::text(from)});
}

QList<Agent> AgentRepository::fetchAll() const
{
    // Rows are sorted as stored text, so created_at values must share one format for this to be
    // oldest first.
    const auto rows = db().query(QStringLiteral("SELECT * FROM agents ORDER BY created_at ASC"));
    QList<Agent> agents;
    agents.reserve(rows.size());
    for (const SQLiteRow &row : rows)
        agents.append(agentFromRow(row));
    return agents;
}

void AgentRepository::insert(const Agent &agent)
{
    // The id goes first and created_at last around the twenty shared values, giving the 22
    // placeholders of the INSERT.
    SQLiteParams parameters {SQLiteValue::text(agent.id)};
    parameters.append(sharedParameters(agent));
    parameters.append(SQLiteValue::text(agent.createdAt));
    db().execute(
        QStringLiteral(
            "INSERT INTO agents (id, name, connector, persona, persona_name, is_facilitator, traits, "
            "avatar_emoji, avatar_bg_color, avatar_border_style, model, web_search_enabled, "
            "bash_tool_enabled, codex_sandbox_mode, gemini_approval_mode, effort, is_on_vacation, "
            "memory_enabled, show_intermediate_messages, introduction, preset_id, created_at)\n"
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        parameters);
}

void AgentRepository::update(const Agent &agent)
{
    // The twenty shared values fill the SET list, and the id appended last fills the single
    // placeholder of WHERE id = ?, 21 in all.
    SQLiteParams parameters = sharedParameters(agent);
    parameters.append(SQLiteValue::text(agent.id));
    db().execute(
        QStringLiteral("UPDATE agents SET name = ?, connector = ?, persona = ?, persona_name = ?, "
                       "is_facilitator = ?, traits = ?, avatar_emoji = ?, avatar_bg_color = ?, "
                       "avatar_border_style = ?, model = ?, web_search_enabled = ?, bash_tool_enabled = ?, "
                       "codex_sandbox_mode = ?, gemini_approval_mode = ?, effort = ?, is_on_vacation = ?, "
                       "memory_enabled = ?, show_intermediate_messages = ?, introduction = ?, preset_id = ? "
                       "WHERE id = ?"),
        parameters);
}

void AgentRepository::remove(const QString &agentId)
{
    const SQLiteParams id {SQLiteValue::text(agentId)};
    // Every statement binds the same one-value parameter list, and the agent row is deleted only
    // after the other tables no longer name it.
    db().transaction([&] {
        // The messages stay in their sessions; only their link to the author is dropped.
        db().execute(QStringLiteral("UPDATE messages SET agent_id = NULL WHERE agent_id = ?"), id);
        // Reactions are deleted rather than handed to nobody: an authorless reaction would read
        // as the user's and could break the one-reaction-per-participant rule.
        db().execute(QStringLiteral("DELETE FROM reactions WHERE agent_id = ?"), id);
        // The debate itself stays, with no judge recorded.
        db().execute(QStringLiteral("UPDATE debates SET judge_agent_id = NULL WHERE judge_agent_id = ?"), id);
        // Logs of the agent's runs are deleted outright rather than kept without an owner.
        db().execute(QStringLiteral("DELETE FROM process_logs WHERE agent_id = ?"), id);
        // session_agents and agent_memories rows go with it through ON DELETE CASCADE.
        db().execute(QStringLiteral("DELETE FROM agents WHERE id = ?"), id);
    });
}

void AgentRepository::setVacation(const QString &agentId, bool onVacation)
{
    // An unknown id updates no row and raises no error.
    db().execute(QStringLiteral("UPDATE agents SET is_on_vacation = ? WHERE id = ?"),
        {SQLiteValue::boolean(onVacation), SQLiteValue::text(agentId)});
}

Agent AgentRepository::agentFromRow(const SQLiteRow &row)
{
    Agent agent;
    agent.id = Row::text(row, QStringLiteral("id"));
    agent.name = Row::text(row, QStringLiteral("name"));
    agent.connector = Row::text(row, QStringLiteral("connector"));
    agent.persona = Row::text(row, QStringLiteral("persona"));
    // Boolean columns mostly go through exactlyOne, so only a stored 1 turns a flag on.
    agent.isFacilitator = exactlyOne(row, QStringLiteral("is_facilitator"));
    if (const auto traits = Row::optionalText(row, QStringLiteral("traits")))
        agent.traits = TraitSelection::fromJsonText(*traits).value_or(TraitSelection {});
    if (const auto avatar = Row::optionalText(row, QStringLiteral("avatar_emoji")))
        agent.avatar = AgentAvatar::fromJsonText(*avatar).value_or(AgentAvatar {});
    agent.model = Row::optionalText(row, QStringLiteral("model"));
    agent.webSearchEnabled = exactlyOne(row, QStringLiteral("web_search_enabled"));
    agent.bashToolEnabled = exactlyOne(row, QStringLiteral("bash_tool_enabled"));
    // Missing mode columns read as "workspace-write" and "yolo" here, which need not match the
    // Agent type's own defaults.
    agent.codexSandboxMode
        = Row::text(row, QStringLiteral("codex_sandbox_mode"), QStringLiteral("workspace-write"));
    agent.geminiApprovalMode = Row::text(row, QStringLiteral("gemini_approval_mode"), QStringLiteral("yolo"));
    agent.effort = Row::optionalText(row, QStringLiteral("effort"));
    // Muting is not stored in this table, so every agent read from it starts unmuted.
    agent.isMuted = false;
    // Unlike the other flags, memory defaults to on when the column gives no usable value, and it
    // is read with the repository's ordinary boolean rule rather than exactlyOne.
    agent.memoryEnabled = Row::boolean(row, QStringLiteral("memory_enabled"), true);
    agent.showIntermediateMessages = exactlyOne(row, QStringLiteral("show_intermediate_messages"));
    agent.isOnVacation = exactlyOne(row, QStringLiteral("is_on_vacation"));
    agent.personaName = Row::text(row, QStringLiteral("persona_name"));
    agent.introduction = Row::optionalText(row, QStringLiteral("introduction"));
    agent.presetId = Row::optionalText(row, QStringLiteral("preset_id"));
    agent.createdAt = Row::text(row, QStringLiteral("created_at"));
    return agent;
}
