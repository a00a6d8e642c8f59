/*
 * Builds the facilitator tab of the settings window: a defaults note on top, then one titled
 * section with a help text holding two check-box rows and one stepper row, each bound to its own
 * facilitator key in the shared view model. The rows read and write the model themselves, so the
 * tab keeps no state and connects no signals of its own.
 */
#include "ui/settings/FacilitatorSettingsTab.h"

#include "ui/settings/SettingStepperRow.h"
#include "ui/settings/SettingToggleRow.h"
#include "ui/settings/SettingsSection.h"

FacilitatorSettingsTab::FacilitatorSettingsTab(SettingsViewModel &model, QWidget *parent)
    : SettingsForm(parent)
{
    setObjectName(QStringLiteral("facilitatorTab"));
    // Called before the titled section, because addSection places sections in call order, so the
    // note stays at the top.
    addDefaultsNote();

    SettingsSection *section = addSection(tr("ファシリテーター設定"),
        tr("ファシリテーターは、ユーザーのメッセージを受け取り、どのエージェントに回答させるかを判断する司会"
           "役のAIです。セッショ"
           "ン内のエージェントの1人をファシリテーターに指定すると、メッセージの振り分け・要約・進行管理を行い"
           "ます。"));
    // A click on a toggle row stores "true" or "false" under its key and the box then shows the
    // value read back.
    section->addRow(
        new SettingToggleRow(model, QStringLiteral("facilitator.autoSummarize"), tr("自動要約を有効にする"),
            tr("会話が長くなったとき、ファシリテーターが自動的に議論の要約を生成します。要約はAIエージェント"
               "に送るコンテキストに含"
               "まれ、長い会話でも文脈を保ちやすくなります。")));
    section->addRow(
        new SettingToggleRow(model, QStringLiteral("facilitator.gateAutonomous"), tr("自律発言をゲートする"),
            tr("自律発言の前に、ファシリテーターが「この発言を許可するか」を判断するステップを追加します。会"
               "話の脱線を防ぎたい場合"
               "に有効ですが、発言までの時間が長くなります。")));
    // When every retry fails, this system falls back to a discussion among all agents.
    section->addRow(
        new SettingStepperRow(model, QStringLiteral("facilitator.maxRetries"), tr("最大リトライ回数"),
            tr("ファシリテーターのルーティング判断が失敗した場合（不正なJSON応答など）に、何回まで再試行する"
               "かの設定です。すべて"
               "失敗した場合は、全員での議論にフォールバックします。"),
            0, 5));
}
