#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QRadioButton;

// A column of radio buttons over text tags. A value outside the tags checks none (an exclusive
// button group could not show that), so the group keeps the one-of rule itself: a click checks
// that option alone and reports its tag.
class OptionRadioGroup : public QWidget
{
    Q_OBJECT

public:
    // (label, tag) pairs in display order.
    using Options = QList<std::pair<QString, QString>>;

    explicit OptionRadioGroup(const Options &options, QWidget *parent = nullptr);

    // The choices of the agent options that are pickers, shared by the editor and the creation
    // wizard: claude's effort (the empty tag is the tool's own level), codex's sandbox mode and
    // gemini's approval mode.
    static Options effortOptions();
    static Options sandboxOptions();
    static Options approvalOptions();

    void setValue(const QString &value);
    // The checked option's tag, or nothing when none is checked.
    std::optional<QString> checkedTag() const;
    QRadioButton *button(int index) const { return m_buttons.value(index); }
    int count() const { return int(m_buttons.size()); }

Q_SIGNALS:
    void picked(const QString &tag);

private:
    Options m_options;
    QList<QRadioButton *> m_buttons;
};
