/*
 * Holds the help text of each settings key in one lazily built hash and looks texts up by key.
 * `all` builds the table from a list of key/text pairs on its first call and returns the same
 * object on every later call. `find` goes through `all`, so a lookup made before anything else
 * also builds the table. Nothing changes the table once it is built, so the references handed out
 * stay valid for the rest of the program's life.
 */
#include "model/SettingHelpTexts.h"

#include <QList>

#include <utility>

namespace SettingHelpTexts {

// Returns a reference to a function-local static, so callers may keep it. The language runs the
// initializer once, even when the first calls come from several threads at the same time.
const QHash<QString, QString> &all()
{
    // The lambda runs only at the first call, and its result initializes the static.
    static const QHash<QString, QString> table = [] {
        // Key/text pairs grouped by key prefix. Each key is listed once. A key listed twice would
        // keep only its later text, because QHash::insert replaces an existing entry.
        const QList<std::pair<QString, QString>> pairs = {
            {QStringLiteral("reactions.enabled"),
                QStringLiteral(
                    "エージェントがメッセージに絵文字でリアクションする機能です。無効にするとリアクション処"
                    "理がスキップされます。")},
            {QStringLiteral("reactions.fromUser"),
                QStringLiteral(
                    "ユーザーのメッセージに対してもエージェントがリアクションを返します。無効にするとエージ"
                    "ェントの発言のみが対象になります。")},
            {QStringLiteral("autonomous.enabled"),
                QStringLiteral(
                    "エージェントがユーザーの発言後に自発的に追加発言する機能です。会話を活性化しますが、AP"
                    "I使用量が増えます。")},
            {QStringLiteral("autonomous.maxSpeakersPerRound"),
                QStringLiteral(
                    "1ラウンド（ユーザー発言後の1サイクル）で自律的に発言できるエージェントの最大数です。")},
            {QStringLiteral("autonomous.maxRecursionDepth"),
                QStringLiteral(
                    "自律発言がさらに自律発言を誘発する連鎖の最大深度です。0にすると連鎖しません。")},
            {QStringLiteral("autonomous.maxPerUserMessage"),
                QStringLiteral(
                    "ユーザーの1メッセージに対する自律発言の合計上限です。暴走防止のための安全弁です。")},
            {QStringLiteral("autonomous.cooldownMs"),
                QStringLiteral(
                    "同一エージェントが再度自律発言するまでの待ち時間（ミリ秒）です。短すぎると同じエージェ"
                    "ントが連続で発言します。")},
            {QStringLiteral("facilitator.showRouting"),
                QStringLiteral(
                    "ファシリテーターのルーティング判断（誰に振るか、なぜそう判断したか）をチャットにシステ"
                    "ムメッセージとして表示します。")},
            {QStringLiteral("facilitator.gateAutonomous"),
                QStringLiteral(
                    "有効にすると、自律発言の前にファシリテーターの承認を求めます。不要な発言を抑制できます"
                    "が、レスポンスが遅くなります。")},
            {QStringLiteral("facilitator.autoSummarize"),
                QStringLiteral("会話が長くなった際にファシリテーターが自動で要約を生成します。")},
            {QStringLiteral("facilitator.maxRetries"),
                QStringLiteral(
                    "ファシリテーターのルーティング判断が失敗（空応答、パースエラー等）した際の再試行回数で"
                    "す。")},
            {QStringLiteral("context.maxMessages"),
                QStringLiteral(
                    "エージェントに送信する会話コンテキストの最大メッセージ数です。多いほど文脈を理解します"
                    "が、トークン消費が増えます。")},
            {QStringLiteral("context.summaryThreshold"),
                QStringLiteral("メッセージ数がこの値を超えると、古いメッセージが要約に置き換わります。")},
            {QStringLiteral("context.maxTokenEstimate"),
                QStringLiteral(
                    "コンテキストの推定トークン数の上限です。これを超えるとメッセージが切り詰められます。")},
            {QStringLiteral("context.includeReactions"),
                QStringLiteral(
                    "エージェントのコンテキストにリアクション情報を含めます。エージェントが他者の反応を考慮"
                    "できるようになります。")},
            {QStringLiteral("context.includeAutonomous"),
                QStringLiteral(
                    "エージェントのコンテキストに自律発言を含めます。無効にすると直接指名された発言のみが文"
                    "脈に入ります。")},
            {QStringLiteral("cli.timeoutMs"),
                QStringLiteral(
                    "CLIプロセスのタイムアウト（ミリ秒）です。この時間を超えるとプロセスが強制終了されます"
                    "。重い処理には長めに設定してください。")},
            {QStringLiteral("cli.additionalDirectories"),
                QStringLiteral(
                    "CLIエージェントがワーキングディレクトリに加えてアクセスできる追加ディレクトリです。Cl"
                    "aude: --add-dir、Gemini: --include-directories、Codex: --add-dir で各CLIに渡されま"
                    "す。セッション再開時も毎回指定されます。")},
            {QStringLiteral("memory.enabled"),
                QStringLiteral(
                    "エージェントの長期記憶機能です。セッション間で重要な情報を保持し、次回の会話に活用しま"
                    "す。")},
            {QStringLiteral("memory.extractAfterResponse"),
                QStringLiteral(
                    "エージェントの応答後に自動でメモリー抽出を実行します。無効にすると手動での抽出のみにな"
                    "ります。")},
            {QStringLiteral("ai.responseLanguage"),
                QStringLiteral(
                    "AIエージェントが応答する言語を指定します。「システム」はOSのロケールに従います。")},
            {QStringLiteral("debug.processMonitor"),
                QStringLiteral(
                    "プロセスモニターにCLIコマンド、引数、標準出力などの技術的な詳細を表示します。通常は概"
                    "要のみが表示されます。")},
            {QStringLiteral("pacing.enabled"),
                QStringLiteral(
                    "ファシリテーターが会話の流れを分析し、会話ペース（カジュアル→普通→じっくり→収束）を"
                    "自動で調整します。")},
            {QStringLiteral("message.maxCharacters"),
                QStringLiteral(
                    "エージェントの1回の発言の最大文字数です。システムプロンプトで指示する方式のため、厳密"
                    "なカットではありません。0にすると無制限になります。")},
            {QStringLiteral("analytics.optedOut"),
                QStringLiteral(
                    "匿名の利用統計を送信しない場合はオンにしてください。個人情報は一切収集されません。")},
        };
        // Copied into a hash so that each lookup by key is a hash probe rather than a scan of the
        // list.
        QHash<QString, QString> map;
        for (const auto &[key, text] : pairs)
            map.insert(key, text);
        // Returned by value into the static, so the temporary list of pairs is gone after the
        // first call.
        return map;
    }();
    return table;
}

// Keys are matched exactly and case-sensitively, as QHash compares QStrings. An unknown key,
// including the empty string, gives nothing.
std::optional<QString> find(const QString &key)
{
    // `all()` is called twice, but both calls return the same static object, so an iterator from
    // one compares validly with the end of the other.
    const auto it = all().constFind(key);
    if (it == all().constEnd())
        return std::nullopt;
    // Returns a copy of the text. Implicit sharing in QString keeps this cheap.
    return *it;
}

} // namespace SettingHelpTexts
