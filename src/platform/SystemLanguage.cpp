/*
 * Holds a list of preferred UI languages and a locale. `languageCode` reduces the first preference
 * to its leading subtag, and `displayName` asks ICU for a language's name as written in that
 * locale.
 */
#include "platform/SystemLanguage.h"

#include <unicode/uloc.h>
#include <unicode/ustring.h>

SystemLanguage::SystemLanguage(QStringList preferred, QLocale locale)
    : m_preferred(std::move(preferred))
    , m_locale(std::move(locale))
{
}

SystemLanguage SystemLanguage::system()
{
    const QLocale locale = QLocale::system();
    return SystemLanguage(locale.uiLanguages(), locale);
}

QString SystemLanguage::languageCode() const
{
    // With no preferred languages, a fixed default code is returned.
    if (m_preferred.isEmpty())
        return QStringLiteral("ja");
    QString first = m_preferred.first();
    // Cuts at the first '-' or '_', so "pt-BR" and "pt_BR" both give "pt". A preference with
    // neither is kept whole.
    const qsizetype cut = [&] {
        for (qsizetype i = 0; i < first.size(); ++i) {
            if (first.at(i) == QLatin1Char('-') || first.at(i) == QLatin1Char('_'))
                return i;
        }
        return first.size();
    }();
    first.truncate(cut);
    if (first == QLatin1String("C") || first == QLatin1String("POSIX"))
        return QStringLiteral("en");
    return first;
}

QString SystemLanguage::displayName(const QString &code) const
{
    // A name longer than the 256-unit buffer makes ICU report an overflow failure, and the code
    // itself is returned.
    const QByteArray language = code.toLatin1();
    const QByteArray display = m_locale.name().toLatin1();
    UChar buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length
        = uloc_getDisplayLanguage(language.constData(), display.constData(), buffer, 256, &status);
    // ICU answers with the code itself when it has no name; a warning means the same.
    if (U_FAILURE(status) || length <= 0 || status == U_USING_DEFAULT_WARNING)
        return code;
    return QString(reinterpret_cast<const QChar *>(buffer), std::min<int32_t>(length, 256));
}
