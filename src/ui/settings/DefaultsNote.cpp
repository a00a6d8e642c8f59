/*
 * A wrapped caption saying the tab's values are defaults for new sessions, overridable per
 * session.
 */
#include "ui/settings/DefaultsNote.h"

#include "ui/settings/SettingsStyle.h"

DefaultsNote::DefaultsNote(QWidget *parent)
    : ToneLabel(tr("新しいセッションのデフォルト値です。セッションごとに上書き可能です。"),
        ColorToken::TertiaryText, SettingsStyle::kCaption2PixelSize, parent)
{
    setObjectName(QStringLiteral("defaultsNote"));
    setWordWrap(true);
}
