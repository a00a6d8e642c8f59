#pragma once

#include "model/Agent.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class SessionCreationWizardViewModel;

// The wizard's last step: the title, the description (two to four lines high; Shift+Return
// breaks a line) and the review box with the purpose, the members, the facilitator and the
// settings preset that will be created.
class WizardNameStep : public QWidget
{
    Q_OBJECT

public:
    enum class Row { Purpose, Agents, Facilitator, Style };

    WizardNameStep(SessionCreationWizardViewModel &model, QList<Agent> agents, QWidget *parent = nullptr);

    QLineEdit *titleField() const { return m_title; }
    QPlainTextEdit *descriptionEditor() const { return m_description; }
    // The review row's text, or null while it is not shown.
    QLabel *reviewText(Row row) const;
    QLabel *reviewSymbol(Row row) const;

    // Re-reads the model.
    void refresh();

    // The description's height for `lines` visible lines.
    int descriptionHeight(int lines) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fitDescription();
    void setRow(Row row, bool shown, const QString &symbol, const QString &text);
    void restyle();

    SessionCreationWizardViewModel &m_model;
    QList<Agent> m_agents;
    QLineEdit *m_title = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QWidget *m_reviewBox = nullptr;
    QList<QWidget *> m_rows;
    QList<QLabel *> m_symbols;
    QList<QLabel *> m_texts;
    QList<QLabel *> m_captions;
};
