#pragma once

#include <QWidget>

class QVBoxLayout;

// One screen of the onboarding sheet: a centred column with the sheet's page margins, whose
// parts built from the wizard state are rebuilt on every change of what they show, and again
// after a theme switch (chips and avatars take their colours when built).
class OnboardingPage : public QWidget
{
    Q_OBJECT

public:
    OnboardingPage(const QString &objectName, int spacing, QWidget *parent = nullptr);

protected:
    QVBoxLayout *column() const { return m_column; }
    // Rebuilds what is made from the wizard state. Subclasses call it on their signals.
    virtual void rebuild() {}
    void changeEvent(QEvent *event) override;

private:
    QVBoxLayout *m_column = nullptr;
    bool m_rebuildQueued = false;
};
