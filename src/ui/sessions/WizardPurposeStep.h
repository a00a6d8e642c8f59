#pragma once

#include <QList>
#include <QWidget>

class QFrame;
class QLabel;
class QPlainTextEdit;
class SessionCreationWizardViewModel;
class WizardChoiceCard;

// The wizard's first step: one card per purpose in two columns, and, while the custom purpose
// is chosen, the block with the editor of its instruction and a hint while that is blank.
class WizardPurposeStep : public QWidget
{
    Q_OBJECT

public:
    WizardPurposeStep(SessionCreationWizardViewModel &model, QWidget *parent = nullptr);

    const QList<WizardChoiceCard *> &cards() const { return m_cards; }
    QFrame *customBlock() const { return m_customBlock; }
    QPlainTextEdit *instructionEditor() const { return m_instruction; }
    QLabel *hint() const { return m_hint; }

    // Re-reads the model.
    void refresh();

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    SessionCreationWizardViewModel &m_model;
    QList<WizardChoiceCard *> m_cards;
    QFrame *m_customBlock = nullptr;
    QPlainTextEdit *m_instruction = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_customSymbol = nullptr;
    QLabel *m_customHeader = nullptr;
};
