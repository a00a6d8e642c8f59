#pragma once

#include "ui/common/HelpButton.h"

#include <QWidget>

#include <optional>

class QLabel;

// A label row: the title, its help button (hidden without a help text), flexible space and,
// when set, a value at the trailing edge in the text colour (the disabled text colour while
// disabled) with monospaced digits. The label of every stepper.
class LabelWithHelp : public QWidget
{
    Q_OBJECT

public:
    LabelWithHelp(
        const QString &title, const QString &help, const HelpButton::Look &look, QWidget *parent = nullptr);

    QString title() const;
    // The value text; nothing hides it.
    void setValue(const std::optional<QString> &value);
    QString valueText() const;

    QLabel *titleLabel() const { return m_title; }
    QLabel *valueLabel() const { return m_value; }
    HelpButton *helpButton() const { return m_help; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    QLabel *m_title = nullptr;
    HelpButton *m_help = nullptr;
    QLabel *m_value = nullptr;
};
