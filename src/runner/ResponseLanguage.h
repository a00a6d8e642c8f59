#pragma once

#include "platform/SystemLanguage.h"

#include <QString>

// The rule that tells a model which language to answer in, for the setting
// "ai.responseLanguage" ("ja", "en", or anything else for the system's first language).
QString responseLanguageInstruction(const SystemLanguage &language, const QString &setting);
