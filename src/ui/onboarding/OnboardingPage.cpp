/*
 * Sets up the column every onboarding page shares and turns a colour-scheme change into one
 * deferred call to the subclass's rebuild.
 */
#include "ui/onboarding/OnboardingPage.h"
#include "ui/common/ThemeColors.h"

#include <QEvent>
#include <QVBoxLayout>

OnboardingPage::OnboardingPage(const QString &objectName, int spacing, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(40, 16, 40, 16);
    m_column->setSpacing(spacing);
}

void OnboardingPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // m_rebuildQueued folds every scheme-change event that arrives before the queued call runs
    // into a single rebuild.
    if (!ThemeColors::isSchemeChange(this, event) || m_rebuildQueued)
        return;
    // Not inside the palette's propagation, which still walks the children rebuilding removes.
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before rebuild runs, so a scheme change during the rebuild can queue another
            // one.
            m_rebuildQueued = false;
            rebuild();
        },
        Qt::QueuedConnection);
}
