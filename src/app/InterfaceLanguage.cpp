/*
 * Turns the "ui.language" setting into the interface language at start. The setting is resolved to
 * a code and written into the application's language list. The list's first code then sets the
 * default locale and loads Qt's and the application's translators onto the application object.
 * applyAtStart runs the two steps in that order with a preferences object of its own, so
 * useLanguageList sees the list as applyLanguageSetting left it. A read failure or an empty
 * setting never stops the start; either one only leaves the list as it was.
 */
#include "app/InterfaceLanguage.h"

#include "common/Error.h"
#include "common/Logging.h"
#include "platform/AppLanguagePreferences.h"
#include "storage/SettingsRepository.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

COLLOQUIN_LOG(lcLanguage, "InterfaceLanguage")

namespace InterfaceLanguage {

namespace {

const QString kSystem = QStringLiteral("system");

// A translator owned by `app`, or null when `file` does not load.
QTranslator *load(const QString &file, QCoreApplication &app)
{
    // Parented to `app` so it lives as long as the application object; a failed load deletes it at
    // once, so only translators that loaded stay.
    auto *translator = new QTranslator(&app);
    if (!translator->load(file)) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

} // namespace

QStringList systemLanguages()
{
    return QLocale::system().uiLanguages();
}

QString resolveSystemLanguage(const QString &value, const QStringList &systemLanguages)
{
    if (value != kSystem)
        return value;
    // Only the first system language counts: ["ja-JP", "en-US"] gives "ja", while ["en-US",
    // "ja-JP"] gives "en".
    if (!systemLanguages.isEmpty() && systemLanguages.first().startsWith(QLatin1String("ja")))
        return QStringLiteral("ja");
    return QStringLiteral("en");
}

void applyLanguageSetting(const SettingsRepository &settings, AppLanguagePreferences &preferences,
    const QStringList &systemLanguages)
{
    QString value = kSystem;
    try {
        value = settings.get(QString::fromLatin1(kSettingKey)).value_or(kSystem);
    } catch (const std::exception &error) {
        qCWarning(lcLanguage).noquote()
            << QStringLiteral("Failed to read the interface language, using the system's: %1")
                   .arg(Error::describe(error));
    }
    // An empty setting leaves the language list untouched, so whatever it already held stays in
    // force.
    if (value.isEmpty())
        return;
    const QString code = resolveSystemLanguage(value, systemLanguages);
    const QStringList current = preferences.languages();
    // Skips the write when the list already leads with the code, e.g. the list ["ja", "en"] with
    // code "ja" is kept as it is.
    if (!current.isEmpty() && current.first() == code)
        return;
    preferences.setLanguages({code});
}

Applied useLanguageList(
    const QStringList &languages, const QString &qtTranslationsFolder, QCoreApplication &app)
{
    Applied applied;
    if (languages.isEmpty() || languages.first().isEmpty())
        return applied;
    applied.code = languages.first();
    const QLocale language(applied.code);
    // Keeps the system's territory: code "ja" on a system whose territory is Germany makes the
    // default locale Japanese in Germany.
    QLocale::setDefault(QLocale(language.language(), QLocale::system().territory()));
    // The returned pointer converts to the bool, so each flag is true only when its file loaded
    // and its translator was installed.
    applied.qtTranslations
        = load(qtTranslationsFolder + QStringLiteral("/qtbase_") + applied.code + QStringLiteral(".qm"), app);
    applied.appTranslations
        = load(QStringLiteral(":/i18n/colloquin_") + applied.code + QStringLiteral(".qm"), app);
    const auto state
        = [](bool loaded) { return loaded ? QStringLiteral("loaded") : QStringLiteral("absent"); };
    qCInfo(lcLanguage).noquote() << QStringLiteral("Interface language %1 (Qt texts %2, own texts %3)")
                                        .arg(applied.code, state(applied.qtTranslations),
                                            state(applied.appTranslations));
    return applied;
}

void applyAtStart(const SettingsRepository &settings, QCoreApplication &app)
{
    AppLanguagePreferences preferences;
    applyLanguageSetting(settings, preferences, systemLanguages());
    useLanguageList(preferences.languages(), QLibraryInfo::path(QLibraryInfo::TranslationsPath), app);
}

} // namespace InterfaceLanguage
