/*
 * Builds the advanced settings form as two sections, context management and memory, each a column
 * of rows bound to the shared settings model. Every row is given the model and a dotted key, so an
 * edit reaches the model under that key. The tab keeps no state of its own once the constructor
 * returns.
 */
#include "ui/settings/AdvancedSettingsTab.h"

#include "ui/settings/SettingNumberFieldRow.h"
#include "ui/settings/SettingStepperRow.h"
#include "ui/settings/SettingToggleRow.h"
#include "ui/settings/SettingsSection.h"

AdvancedSettingsTab::AdvancedSettingsTab(SettingsViewModel &model, QWidget *parent)
    : SettingsForm(parent)
{
    setObjectName(QStringLiteral("advancedTab"));
    // Called before any section is added, so the note saying these values are new-session defaults
    // heads the form.
    addDefaultsNote();

    SettingsSection *context = addSection(tr("コンテキスト管理"),
        tr("AIエージェントにメッセージを送る際、過去の会話をどれだけ含めるかを制御する設定です。多く含めるほ"
           "どAIが文脈を理解し"
           "やすくなりますが、処理時間とコストが増加します。"));
    // This stepper and the summary threshold below are given the same trailing numbers, 5, 100 and
    // 5.
    context->addRow(
        new SettingStepperRow(model, QStringLiteral("context.maxMessages"), tr("最大メッセージ数"),
            tr("AIエージェントに送信する過去の会話履歴の最大メッセージ数です。多いほどAIが文脈を理解しやすく"
               "なりますが、処理コスト"
               "が増え、CLIのトークン制限に達する可能性があります。"),
            5, 100, 5));
    context->addRow(new SettingStepperRow(model, QStringLiteral("context.summaryThreshold"), tr("要約閾値"),
        tr("会話のメッセージ数がこの値を超えると、古いメッセージを要約して圧縮します。これにより、長い会話で"
           "もトークン制限内に"
           "収めつつ、文脈を維持できます。"),
        5, 100, 5));
    // Passes an empty QString as its unit, where the chat tab's number fields pass 文字 or ms.
    context->addRow(
        new SettingNumberFieldRow(model, QStringLiteral("context.maxTokenEstimate"), tr("最大推定トークン数"),
            tr("AIに送るコンテキスト全体の推定トークン数の上限です。この値を超えないように、古いメッセージを"
               "削除・要約します。モデ"
               "ルの制限に合わせて調整してください。一般的なCLIツールでは8000〜16000程度が安全です。"),
            QString()));
    // Both context toggles decide what enters the history sent to the agents; their help texts
    // spell out the token cost of turning each on.
    context->addRow(new SettingToggleRow(model, QStringLiteral("context.includeReactions"),
        tr("コンテキストにリアクションを含める"),
        tr("AIに送る会話履歴に、各メッセージへのリアクション情報を含めます。エージェントが他のメンバーのリア"
           "クションを考慮して"
           "発言するようになりますが、その分トークンを消費します。")));
    context->addRow(new SettingToggleRow(model, QStringLiteral("context.includeAutonomous"),
        tr("コンテキストに自律発言を含める"),
        tr("AIに送る会話履歴に、エージェントの自律発言を含めます。オフにすると、自律発言は表示されますがAIの"
           "コンテキストには含"
           "まれず、トークンを節約できます。")));

    SettingsSection *memory = addSection(tr("メモリー"),
        tr("エージェントの長期記憶機能です。セッションをまたいで情報を保持し、過去の会話内容を活用できるよう"
           "にします。"));
    // An ordinary bound toggle like the others; the help texts of both memory rows say the feature
    // is not yet complete, and nothing in this form disables them.
    memory->addRow(
        new SettingToggleRow(model, QStringLiteral("memory.enabled"), tr("メモリー機能を有効にする"),
            tr("エージェントがセッション間で情報を記憶する機能です。重要な決定事項やユーザーの好みなどを記録"
               "し、別のセッションでも"
               "参照できるようになります。（将来のバージョンで完全実装予定）")));
    memory->addRow(new SettingToggleRow(model, QStringLiteral("memory.extractAfterResponse"),
        tr("応答後にメモリーを抽出"),
        tr("エージェントの応答後に、会話から重要な情報を自動的に抽出してメモリーに保存します。オフにすると手"
           "動での記録のみにな"
           "ります。（将来のバージョンで完全実装予定）")));
}
