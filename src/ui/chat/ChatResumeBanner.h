#pragma once

#include "model/Session.h"

#include <QWidget>

#include <chrono>

class ChatViewModel;
class DelayScheduler;
class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QVariantAnimation;

// Offers to restart a stalled conversation through the session's facilitator: after 30 seconds
// in which nothing happened (no load, no queue, nobody thinking or typing, the composer empty) in
// a session with messages and an available facilitator, "議論を続ける" appears under the list.
// Any sign of life cancels the wait and hides the button. The wait runs on the injected
// scheduler; a generation number tells a cancelled wait's late end from the current one.
class ChatResumeBanner : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kIdleWait {30000};

    ChatResumeBanner(
        ChatViewModel &chat, DelayScheduler &scheduler, const Session &session, QWidget *parent = nullptr);

    // The wait already running keeps the scheduler it started on.
    void setScheduler(DelayScheduler &scheduler) { m_scheduler = &scheduler; }
    // The same session's record again (members, flags): only who may resume changes.
    void setSession(const Session &session);
    // Another session is shown: the wait is cancelled and the button hidden at once. Call it
    // before the view model loads that session.
    void resetForSession(const Session &session);
    // Whether the composer is empty; a change re-evaluates the timer. (Only emptiness counts:
    // the composer's text itself is never copied here, however long it is.)
    void setComposerEmpty(bool empty);

    // Arms the wait when the conversation is idle and the composer empty; otherwise cancels it
    // and hides the button.
    void updateResumeTimer();
    // Cancels a pending wait and arms a new one when every condition holds.
    void scheduleResumeButton();
    // Hides the button, cancels the wait and asks the facilitator to resume (not awaited).
    void resume();

    // Loading, draining the display queue, an agent thinking or one typing from the queue.
    bool isConversationBusy() const;
    // The wanted state; the button is on screen only while a facilitator is available too.
    bool showResumeButton() const { return m_show; }
    bool isWaiting() const { return m_waiting; }
    QPushButton *button() const { return m_button; }

private:
    void cancelWait();
    void setShown(bool shown, std::chrono::milliseconds animation);
    void updateVisibility(std::chrono::milliseconds animation);

    ChatViewModel &m_chat;
    DelayScheduler *m_scheduler;
    Session m_session;
    bool m_composerEmpty = true;
    qsizetype m_messageCount = 0;
    bool m_awaitingLoad = false;
    bool m_show = false;
    bool m_waiting = false;
    quint64 m_generation = 0;
    QPushButton *m_button = nullptr;
    QWidget *m_capsule = nullptr;
    QGraphicsOpacityEffect *m_opacity = nullptr;
    QVariantAnimation *m_animation = nullptr;
};
