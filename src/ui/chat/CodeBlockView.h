#pragma once

#include <QWidget>

#include <optional>

class DelayScheduler;
class QLabel;
class QToolButton;

// A fenced code block: a header with the language and a "Copy" button, and the code in a
// fixed-pitch font that scrolls sideways instead of wrapping. Copying shows "Copied" for
// 1.5 s after each press; every press schedules its own reset.
class CodeBlockView : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kCopiedDuration {1500};

    // `scheduler` must outlive this view.
    CodeBlockView(
        QString code, std::optional<QString> language, DelayScheduler &scheduler, QWidget *parent = nullptr);

    bool isCopied() const { return m_copied; }
    QToolButton *copyButton() const { return m_copyButton; }
    QLabel *codeLabel() const { return m_code; }
    QLabel *languageLabel() const { return m_language; }

    void copyCode();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setCopied(bool copied);

    QString m_codeText;
    DelayScheduler &m_scheduler;
    bool m_copied = false;
    QLabel *m_language = nullptr;
    QToolButton *m_copyButton = nullptr;
    QLabel *m_code = nullptr;
};
