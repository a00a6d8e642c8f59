#pragma once

#include "model/Connector.h"
#include "ui/common/ThemeColors.h"
#include "ui/onboarding/OnboardingWizardViewModel.h"

#include <QList>
#include <QString>

// The decisions of the onboarding screens that need no widget: which header dots are lit, what
// the footer offers on a step, the colour of a connector chip and the status line of a
// quick-start progress row.
namespace OnboardingScreenRules {

using Step = OnboardingWizardViewModel::Step;

constexpr int kDotCount = 5;

// The header's progress index of a step (dots 0 to it are lit): welcome 0, choice 1, the
// agent steps 2, session and both quick-start steps 3, done 4.
int progressIndex(Step step);

// Header, dots and footer are hidden while the embedded agent wizard has the sheet.
bool showsFrame(Step step);

struct Footer
{
    enum class Style { plain, prominent };

    bool showsBack = false;
    // Empty: no forward button.
    QString forwardLabel;
    Style forwardStyle = Style::plain;
    bool forwardEnabled = true;

    bool operator==(const Footer &) const = default;
};

// The footer of `step`; `canProceed` enables the welcome step's forward button (the only one
// that is ever disabled).
Footer footer(Step step, bool canProceed);

// The chip colour of a connector command: the fixed colours of the known commands; for any
// other, cyan when the first detected connector with that command is an API connector, gray
// when it is a tool or none is detected.
ColorToken connectorColor(const QString &command, const QList<Connector> &detected);

enum class ProgressStatus { waiting, generating, skipped, completed };

// The status line of the progress row at `index`, with `current` introductions finished of
// `total`; `hasError` whether the row's agent has an entry in the error table.
ProgressStatus progressStatus(qsizetype index, int current, int total, bool hasError);

} // namespace OnboardingScreenRules
