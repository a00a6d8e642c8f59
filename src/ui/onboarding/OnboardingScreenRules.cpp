/*
 * Widget-free decisions for the onboarding screens, mapping a wizard step or wizard state to dots,
 * footer, chip colour and progress status. The footer labels are translated under the
 * OnboardingWizardView context.
 */
#include "ui/onboarding/OnboardingScreenRules.h"

#include "ui/agents/ConnectorColor.h"

#include <QCoreApplication>

namespace OnboardingScreenRules {

namespace {

// Uses the OnboardingWizardView context, so these strings are translated with that view's strings
// and not under this namespace.
QString text(const char *source)
{
    return QCoreApplication::translate("OnboardingWizardView", source);
}

} // namespace

int progressIndex(Step step)
{
    switch (step) {
    case Step::welcome:
        return 0;
    case Step::choice:
        return 1;
    case Step::agentCreation:
    case Step::agentReview:
        return 2;
    case Step::session:
    case Step::quickStartReview:
    case Step::quickStartProgress:
        return 3;
    case Step::done:
        return 4;
    }
    // Reached only for a value outside the enum, which falls back to the first dot.
    return 0;
}

bool showsFrame(Step step)
{
    return step != Step::agentCreation;
}

Footer footer(Step step, bool canProceed)
{
    // Starts from the defaults: no back button, an empty label (so no forward button), plain
    // style, enabled; agentCreation and quickStartProgress keep all of them.
    Footer result;
    switch (step) {
    case Step::welcome:
        result.forwardLabel = text("次へ");
        result.forwardEnabled = canProceed;
        break;
    case Step::choice:
        result.showsBack = true;
        break;
    case Step::agentCreation:
    case Step::quickStartProgress:
        break;
    case Step::agentReview:
        result.showsBack = true;
        result.forwardLabel = text("次へ：セッション作成");
        break;
    case Step::session:
        result.showsBack = true;
        result.forwardLabel = text("セッションを作成");
        result.forwardStyle = Footer::Style::prominent;
        break;
    case Step::quickStartReview:
        result.showsBack = true;
        result.forwardLabel = text("この組み合わせで始める");
        result.forwardStyle = Footer::Style::prominent;
        break;
    case Step::done:
        result.forwardLabel = text("チャットを始める");
        result.forwardStyle = Footer::Style::prominent;
        break;
    }
    return result;
}

ColorToken connectorColor(const QString &command, const QList<Connector> &detected)
{
    // The fixed table gives no known command gray: gray means "not in it".
    const ColorToken known = connectorColorToken(command);
    // A colour from the table wins without the detected list being looked at.
    if (known != ColorToken::Gray)
        return known;
    for (const Connector &connector : detected) {
        // The first connector with a matching command decides, even if a later one differs.
        if (connector.command == command)
            return connector.connectorType == ConnectorType::api ? ColorToken::Cyan : ColorToken::Gray;
    }
    return ColorToken::Gray;
}

ProgressStatus progressStatus(qsizetype index, int current, int total, bool hasError)
{
    // Example with total 2: at current 2, row 2 is waiting (nothing is left to generate) and row 1
    // completed; at current 0, row 0 is generating and row 1 waiting.
    if (current < index || (current == index && current >= total))
        return ProgressStatus::waiting;
    if (current == index)
        return ProgressStatus::generating;
    return hasError ? ProgressStatus::skipped : ProgressStatus::completed;
}

} // namespace OnboardingScreenRules
