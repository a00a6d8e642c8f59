/*
 * Builds the chat settings form in three sections: message, reactions and autonomous speaking.
 * Each row is given the shared settings model and a dotted key. Stepper rows get two trailing
 * numbers after their help text, and number field rows get a unit string. The form holds no state
 * of its own once it is built.
 */
#include "ui/settings/ChatSettingsTab.h"

#include "model/SettingHelpTexts.h"
#include "ui/settings/SettingNumberFieldRow.h"
#include "ui/settings/SettingStepperRow.h"
#include "ui/settings/SettingToggleRow.h"
#include "ui/settings/SettingsSection.h"

ChatSettingsTab::ChatSettingsTab(SettingsViewModel &model, QWidget *parent)
    : SettingsForm(parent)
{
    setObjectName(QStringLiteral("chatTab"));
    // Added first, so the defaults note stands above every section.
    addDefaultsNote();

    // Kept in one variable because the same key both binds the row and looks up its help text, so
    // the two cannot drift apart.
    const QString maxCharacters = QStringLiteral("message.maxCharacters");
    // If the help table has no entry for the key, value_or gives the row an empty help text
    // instead of failing.
    addSection(tr("メッセージ"))
        ->addRow(new SettingNumberFieldRow(model, maxCharacters, tr("最大文字数"),
            SettingHelpTexts::find(maxCharacters).value_or(QString()), tr("文字")));

    SettingsSection *reactions = addSection(tr("リアクション"));
    reactions->addRow(
        new SettingToggleRow(model, QStringLiteral("reactions.enabled"), tr("リアクション機能を有効にする"),
            tr("AIエージェントがメッセージに絵文字リアクション（👍、🤔など）を付ける機能です。オフにするとリ"
               "アクション処理がスキッ"
               "プされ、応答が速くなります。")));
    reactions->addRow(new SettingToggleRow(model, QStringLiteral("reactions.fromUser"),
        tr("ユーザーからのリアクションを許可"),
        tr("あなた自身がメッセージに絵文字リアクションを付けられるようにします。メッセージにマウスを合わせる"
           "と絵文字ピッカー"
           "が表示されます。")));

    SettingsSection *autonomous = addSection(tr("自律発言"));
    autonomous->addRow(
        new SettingToggleRow(model, QStringLiteral("autonomous.enabled"), tr("自律発言を有効にする"),
            tr("AIエージェントが、指名されなくても自分の判断で会話に参加する機能です。リアクション時に「話し"
               "たい」と判断したエー"
               "ジェントが自発的に発言します。オフにすると、指名されたエージェントのみが発言します。")));
    // Like every stepper in this tab, it gets two trailing numbers, here 1 and 10, where the
    // advanced tab's steppers pass three.
    autonomous->addRow(new SettingStepperRow(model, QStringLiteral("autonomous.maxSpeakersPerRound"),
        tr("1ラウンドの最大発言者数"),
        tr("1回のメッセージに対して、自発的に発言できるエージェントの最大数です。例えば2に設定すると、最も発"
           "言意欲の高い2人"
           "だけが発言します。値を大きくすると会話が活発になりますが、応答時間も長くなります。"),
        1, 10));
    // The range starts at 0 because, as its help text says, zero stops all chains. At depth 1 one
    // agent may reply on its own to an answer; at depth 2 a third may reply to that.
    autonomous->addRow(
        new SettingStepperRow(model, QStringLiteral("autonomous.maxRecursionDepth"), tr("最大再帰深度"),
            tr("自律発言の連鎖を何段階まで許可するかの設定です。\n\n例: 深度1の場合\nユーザー発言 → "
               "エージェントA応答 → エー"
               "ジェントBが自律発言 → ここで停止\n\n例: 深度2の場合\n→ "
               "エージェントBの自律発言に対して、さらにエージェントCが自"
               "律発言可能\n\n0にすると自律発言の連鎖は起きません。大きくするとAI同士の議論が深くなりますが、"
               "コストと時間が増え"
               "ます。"),
            0, 5));
    autonomous->addRow(new SettingStepperRow(model, QStringLiteral("autonomous.maxPerUserMessage"),
        tr("1メッセージあたりの最大発言数"),
        tr("あなたの1回のメッセージに対して、自律発言を含めた全体の発言数の上限です。エージェントの暴走を防ぐ"
           "安全装置です。"),
        1, 20));
    // Counted in milliseconds, so the help text's 5000 means five seconds between one agent's
    // autonomous turns.
    autonomous->addRow(
        new SettingNumberFieldRow(model, QStringLiteral("autonomous.cooldownMs"), tr("クールダウン"),
            tr("同じエージェントが連続して自律発言するのを防ぐ待ち時間です。例えば5000ミリ秒（5秒）に設定する"
               "と、エージェントは"
               "前回の自律発言から5秒間は自発的に発言できません。短くすると活発になりますが、特定のエージェン"
               "トが会話を独占する可"
               "能性があります。"),
            QStringLiteral("ms")));
}
