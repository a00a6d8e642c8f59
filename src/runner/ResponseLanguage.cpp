/*
 * Chooses the answer-language rule: an explicit "ja" or "en" setting wins, then the system
 * language code, and any other code gets a generic sentence built from its display name.
 */
#include "runner/ResponseLanguage.h"

QString responseLanguageInstruction(const SystemLanguage &language, const QString &setting)
{
    static const QString japanese = QStringLiteral("You MUST respond in Japanese (日本語で応答してください). "
                                                   "All your messages must be written in Japanese "
                                                   "regardless of the language used in this system prompt.");
    static const QString english
        = QStringLiteral("You MUST respond in English. All your messages must be written in English.");
    if (setting == QLatin1String("ja"))
        return japanese;
    if (setting == QLatin1String("en"))
        return english;
    // E.g. an empty setting on a French system uses the name displayName returns for "fr".
    const QString code = language.languageCode();
    if (code == QLatin1String("ja"))
        return japanese;
    if (code == QLatin1String("en"))
        return english;
    const QString name = language.displayName(code);
    return QStringLiteral("You MUST respond in ") + name
        + QStringLiteral(". All your messages must be written in ") + name + QLatin1Char('.');
}
