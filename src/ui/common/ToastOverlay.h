#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;
class ToastManager;

// Draws the toast manager's current notice near the bottom of the widget it covers: a pill with
// a symbol (blue for info, green for success, red for error) and the text, sliding and fading
// in and out. It takes no mouse input, so clicks reach the window below it.
class ToastOverlay : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBottomPadding = 20;
    static constexpr int kAnimationMs = 400;

    // Lies over `covered`, following its size.
    ToastOverlay(ToastManager &toasts, QWidget *covered);

    // The pill's rectangle in this widget's coordinates; empty when nothing is shown.
    QRect pillRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onToastChanged();

    ToastManager &m_toasts;
    // What is drawn: the current toast, or the one leaving.
    QString m_icon;
    QString m_message;
    int m_type = 0;
    bool m_hasToast = false;
    qreal m_progress = 0; // 0 hidden, 1 fully in
    QVariantAnimation *m_animation = nullptr;
};
