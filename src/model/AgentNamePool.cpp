/*
 * Holds the two thirty-name default pools as function-local statics, built on first call and then
 * shared by reference, and picks between them by locale. forLocale() compares only the locale's
 * language code, so the region plays no part. localeFor() turns the user's preferred language into
 * such a locale, so chaining the two calls chooses the pool.
 */
#include "model/AgentNamePool.h"

#include "platform/SystemLanguage.h"

namespace AgentNamePool {

const QStringList &japanese()
{
    // Same order as english(), so one index picks the matching entry in either list.
    static const QStringList names {
        QStringLiteral("アリス"),
        QStringLiteral("ボブ"),
        QStringLiteral("チャーリー"),
        QStringLiteral("ダイアナ"),
        QStringLiteral("エヴァ"),
        QStringLiteral("フランク"),
        QStringLiteral("グレース"),
        QStringLiteral("ハル"),
        QStringLiteral("アイリス"),
        QStringLiteral("ジャック"),
        QStringLiteral("ケイト"),
        QStringLiteral("レオ"),
        QStringLiteral("ミア"),
        QStringLiteral("ノア"),
        QStringLiteral("オリビア"),
        QStringLiteral("ポール"),
        QStringLiteral("クイン"),
        QStringLiteral("ルビー"),
        QStringLiteral("サム"),
        QStringLiteral("ティナ"),
        QStringLiteral("ウルフ"),
        QStringLiteral("ヴィヴィ"),
        QStringLiteral("ワット"),
        QStringLiteral("ゼノ"),
        QStringLiteral("ユナ"),
        QStringLiteral("リン"),
        QStringLiteral("カイ"),
        QStringLiteral("マヤ"),
        QStringLiteral("ソラ"),
        QStringLiteral("レイ"),
    };
    return names;
}

const QStringList &english()
{
    static const QStringList names {
        QStringLiteral("Alice"),
        QStringLiteral("Bob"),
        QStringLiteral("Charlie"),
        QStringLiteral("Diana"),
        QStringLiteral("Eva"),
        QStringLiteral("Frank"),
        QStringLiteral("Grace"),
        QStringLiteral("Hal"),
        QStringLiteral("Iris"),
        QStringLiteral("Jack"),
        QStringLiteral("Kate"),
        QStringLiteral("Leo"),
        QStringLiteral("Mia"),
        QStringLiteral("Noah"),
        QStringLiteral("Olivia"),
        QStringLiteral("Paul"),
        QStringLiteral("Quinn"),
        QStringLiteral("Ruby"),
        QStringLiteral("Sam"),
        QStringLiteral("Tina"),
        QStringLiteral("Wolf"),
        QStringLiteral("Vivi"),
        QStringLiteral("Watt"),
        QStringLiteral("Zeno"),
        QStringLiteral("Yuna"),
        QStringLiteral("Lynn"),
        QStringLiteral("Kai"),
        QStringLiteral("Maya"),
        QStringLiteral("Sora"),
        QStringLiteral("Ray"),
    };
    return names;
}

const QStringList &forLocale(const QLocale &locale)
{
    // For example, ja_JP and ja both give the Japanese list, while en_US or fr_FR give the English
    // one.
    return QLocale::languageToCode(locale.language()) == QLatin1String("ja") ? japanese() : english();
}

QLocale localeFor(const SystemLanguage &language)
{
    // The locale is built from the language code alone, e.g. "ja". Passing it to forLocale()
    // selects the pool.
    return QLocale(language.languageCode());
}

} // namespace AgentNamePool
