#pragma once

#include "model/Connector.h"

#include <QList>
#include <QWidget>

class AgentCreationWizardViewModel;
class AgentCreationWizardViewState;
class AgentWizardModelSection;
class OptionRadioGroup;
class QCheckBox;
class QLabel;

// The advanced step: the title, the skip note (or the on-device note), and the options the chosen
// connector honours: the model section, claude's shell tool and effort, codex's sandbox mode and
// intermediate messages, gemini's approval mode, and web search. Hiding a section never changes
// its value.
class AgentWizardAdvancedStep : public QWidget
{
    Q_OBJECT

public:
    // Which sections a connector shows (exact command comparison; the adapter type is that of
    // the first connector on offer with the command).
    struct Sections
    {
        bool onDeviceNote = false;
        bool model = false;
        bool claude = false;
        bool codex = false;
        bool gemini = false;
        bool webSearch = false;

        bool operator==(const Sections &) const = default;
    };
    static Sections sectionsFor(const QString &connector, const QList<Connector> &detected);

    AgentWizardAdvancedStep(
        AgentCreationWizardViewModel &wizard, AgentCreationWizardViewState &state, QWidget *parent = nullptr);

    // The sections shown now.
    Sections shownSections() const;
    AgentWizardModelSection *modelSection() const { return m_model; }
    QCheckBox *bashToolToggle() const { return m_bashTool; }
    QCheckBox *intermediateToggle() const { return m_intermediate; }
    QCheckBox *webSearchToggle() const { return m_webSearch; }
    OptionRadioGroup *effortPicker() const { return m_effort; }
    OptionRadioGroup *sandboxPicker() const { return m_sandbox; }
    OptionRadioGroup *approvalPicker() const { return m_approval; }
    QWidget *onDeviceNote() const { return m_onDevice; }
    QLabel *skipNote() const { return m_skip; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QWidget *toggleBlock(QCheckBox *toggle, const QString &description, QWidget *parent);
    QWidget *pickerBlock(const QString &title, OptionRadioGroup *picker, QWidget *parent);
    void refresh();
    void restyle();

    AgentCreationWizardViewModel &m_wizard;
    QLabel *m_title = nullptr;
    QWidget *m_onDevice = nullptr;
    QLabel *m_onDeviceSymbol = nullptr;
    QLabel *m_skip = nullptr;
    AgentWizardModelSection *m_model = nullptr;
    QWidget *m_claude = nullptr;
    QWidget *m_codex = nullptr;
    QWidget *m_gemini = nullptr;
    QWidget *m_webSearchBlock = nullptr;
    QCheckBox *m_bashTool = nullptr;
    QCheckBox *m_intermediate = nullptr;
    QCheckBox *m_webSearch = nullptr;
    OptionRadioGroup *m_effort = nullptr;
    OptionRadioGroup *m_sandbox = nullptr;
    OptionRadioGroup *m_approval = nullptr;
    QList<QLabel *> m_secondary;
    QList<QLabel *> m_tertiary;
};
