#pragma once

#include <QPointer>
#include <QWidget>

class AgentEditorViewModel;
class OptionRadioGroup;
#include "ui/common/PopoverHost.h"
class QAbstractButton;
class QCheckBox;
class QLabel;

// The per-agent options below the connector and model rows: web search, session memory, the
// shell tool, the effort level, codex's sandbox mode and intermediate messages, and gemini's
// approval mode. Each control is shown only for the connectors that honour it (exact command
// comparison, followed live); hiding a control never changes its value. The new-agent form has
// a web-search block of its own before "Advanced" and notes under the sandbox and approval
// pickers; the edit form has help buttons instead.
class AgentOptionsView : public QWidget
{
    Q_OBJECT

public:
    enum class Form { edit, newAgent };

    AgentOptionsView(AgentEditorViewModel &model, Form form, QWidget *parent = nullptr);

    // Which controls the connector command shows.
    static bool showsWebSearch(const QString &connector);
    static bool showsMemory(const QString &connector);

    QCheckBox *webSearchToggle() const { return m_webSearch; }
    QCheckBox *memoryToggle() const { return m_memory; }
    QCheckBox *bashToolToggle() const { return m_bashTool; }
    QCheckBox *intermediateToggle() const { return m_intermediate; }
    OptionRadioGroup *effortPicker() const { return m_effort; }
    OptionRadioGroup *sandboxPicker() const { return m_sandbox; }
    OptionRadioGroup *approvalPicker() const { return m_approval; }
    QLabel *sandboxNote() const { return m_sandboxNote; }
    QLabel *approvalNote() const { return m_approvalNote; }
    // Edit form only (null in the new-agent form).
    QAbstractButton *webSearchHelpButton() const { return m_webSearchHelp; }
    QAbstractButton *memoryHelpButton() const { return m_memoryHelp; }
    bool showWebSearchHelp() const { return m_webSearchPopover && m_webSearchPopover->isVisible(); }
    bool showMemoryHelp() const { return m_memoryPopover && m_memoryPopover->isVisible(); }

protected:
    void changeEvent(QEvent *event) override;

private:
    QWidget *toggleWithDescription(QCheckBox *toggle, const QString &description);
    QWidget *toggleWithHelp(
        QCheckBox *toggle, QAbstractButton **help, QPointer<PopoverHost> *popover, const QString &text);
    QWidget *pickerBlock(const QString &caption, OptionRadioGroup *picker, QLabel *note);
    void toggleHelp(QAbstractButton *anchor, QPointer<PopoverHost> *popover, const QString &text);
    void followConnector();
    void showNotes();
    void restyle();

    AgentEditorViewModel &m_model;
    Form m_form;
    QWidget *m_webSearchRow = nullptr;
    QWidget *m_memoryRow = nullptr;
    QWidget *m_claudeRows = nullptr;
    QWidget *m_codexRows = nullptr;
    QWidget *m_geminiRows = nullptr;
    QCheckBox *m_webSearch = nullptr;
    QCheckBox *m_memory = nullptr;
    QCheckBox *m_bashTool = nullptr;
    QCheckBox *m_intermediate = nullptr;
    OptionRadioGroup *m_effort = nullptr;
    OptionRadioGroup *m_sandbox = nullptr;
    OptionRadioGroup *m_approval = nullptr;
    QLabel *m_sandboxNote = nullptr;
    QLabel *m_approvalNote = nullptr;
    QAbstractButton *m_webSearchHelp = nullptr;
    QAbstractButton *m_memoryHelp = nullptr;
    QPointer<PopoverHost> m_webSearchPopover;
    QPointer<PopoverHost> m_memoryPopover;
};
