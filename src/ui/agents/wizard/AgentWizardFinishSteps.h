#pragma once

#include "model/Connector.h"

#include <QColor>
#include <QList>
#include <QWidget>

class AgentCreationWizardViewModel;
class AvatarView;
class QLabel;
class QPushButton;

// The generating step: while a generation runs, a large progress indicator and "エージェントを
// 作成中..."; after a failure, the warning, the error text and "再試行"; otherwise nothing.
class AgentWizardGeneratingStep : public QWidget
{
    Q_OBJECT

public:
    explicit AgentWizardGeneratingStep(AgentCreationWizardViewModel &wizard, QWidget *parent = nullptr);

    QWidget *runningContent() const { return m_running; }
    QWidget *failedContent() const { return m_failed; }
    QLabel *errorText() const { return m_error; }
    QPushButton *retryButton() const { return m_retry; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void restyle();

    AgentCreationWizardViewModel &m_wizard;
    QWidget *m_running = nullptr;
    QLabel *m_runningText = nullptr;
    QWidget *m_failed = nullptr;
    QLabel *m_failedSymbol = nullptr;
    QLabel *m_failedTitle = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_retry = nullptr;
};

// The completion step: the avatar, the name as typed, the introduction in a speech bubble when
// there is one, and the connector badge with the preset's label.
class AgentWizardCompletionStep : public QWidget
{
    Q_OBJECT

public:
    explicit AgentWizardCompletionStep(AgentCreationWizardViewModel &wizard, QWidget *parent = nullptr);

    // The badge colour of a connector command: cyan for an API connector on offer, else purple
    // (claude), blue (gemini), green (codex) or gray.
    static QColor connectorColor(const QString &command, const QList<Connector> &detected);

    AvatarView *avatarView() const { return m_avatar; }
    QLabel *nameLabel() const { return m_name; }
    QWidget *bubble() const { return m_bubble; }
    QLabel *introductionText() const { return m_intro; }
    QLabel *connectorBadge() const { return m_badge; }
    QLabel *presetLabel() const { return m_preset; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    AgentCreationWizardViewModel &m_wizard;
    AvatarView *m_avatar = nullptr;
    QLabel *m_name = nullptr;
    QWidget *m_bubble = nullptr;
    QLabel *m_tail = nullptr;
    QWidget *m_bubbleBody = nullptr;
    QLabel *m_intro = nullptr;
    QLabel *m_badge = nullptr;
    QLabel *m_preset = nullptr;
};
