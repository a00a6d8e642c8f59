#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QToolButton>

class PopoverHost;

// The small "?" beside a setting's control, used by every settings screen of sessions (the
// settings sheet and the creation wizard). Pressing it toggles a popover with the key's help
// text. A key without a help text gets no button: the widget stays hidden.
class SessionSettingsHelpButton : public QToolButton
{
    Q_OBJECT

public:
    static constexpr int kIconSize = 11;
    static constexpr int kTextPixelSize = 12;
    static constexpr int kMaxTextWidth = 240;

    explicit SessionSettingsHelpButton(const QString &helpKey, QWidget *parent = nullptr);

    const QString &helpKey() const { return m_helpKey; }
    bool hasHelp() const { return !m_text.isEmpty(); }
    bool isPresented() const;
    // The open popover, or null.
    PopoverHost *popover() const;

    void setPresented(bool presented);

Q_SIGNALS:
    void presentedChanged(bool presented);

private:
    void toggle();

    QString m_helpKey;
    QString m_text;
    QPointer<PopoverHost> m_popover;
    // The click that closes the popover (outside it, on this button) also reaches the button;
    // it must not open the popover again at once.
    QElapsedTimer m_closedAt;
};
