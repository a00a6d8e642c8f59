/*
 * Declares the view only. It keeps a reference to the model and raw pointers to its child widgets,
 * and the public getters return those children. The getters give no ownership.
 */
#pragma once

#include "ui/connectors/ConnectorSetupViewModel.h"

#include <QWidget>

class ConnectorSetupIcon;
class ConnectorWizardHeader;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class RoundedPanel;
class SegmentedPicker;
class ToneLabel;

// The wizard that adds a command-line tool by its executable's path: the path step (type,
// verify, see what was recognised) and the settings step (the recognised tool, its options,
// add). Every value lives in the view model; the fields are updated in place.
class CLIWizardView : public QWidget
{
    Q_OBJECT

public:
    // The model is bound by reference, so it must outlive the view.
    explicit CLIWizardView(ConnectorSetupViewModel &model, QWidget *parent = nullptr);

    ConnectorWizardHeader *header() const { return m_header; }
    QLineEdit *pathField() const { return m_path; }
    QPushButton *verifyButton() const { return m_verify; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *nextButton() const { return m_next; }
    QPushButton *addButton() const { return m_add; }
    ToneLabel *errorLabel() const { return m_errorText; }
    // This getter is declared here without a body, unlike the other getters, which simply return a
    // field.
    QWidget *detectionBox() const;
    ToneLabel *detectionLabel() const { return m_detected; }
    QWidget *claudeBox() const { return m_claudeBox; }
    QWidget *codexBox() const { return m_codexBox; }
    SegmentedPicker *effortPicker() const { return m_effort; }
    SegmentedPicker *sandboxPicker() const { return m_sandbox; }
    QCheckBox *webSearchBox() const { return m_webSearch; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Each builder takes the widget that parents the step it builds.
    QWidget *buildPathStep(QWidget *parent);
    QWidget *buildSettingsStep(QWidget *parent);
    void sync();
    void syncOptions();

    // A reference, not a pointer: it is never null and is never reseated after construction.
    ConnectorSetupViewModel &m_model;
    // Every widget pointer starts null and holds nothing until the constructor sets it.
    ConnectorWizardHeader *m_header = nullptr;
    QStackedWidget *m_steps = nullptr;
    QLineEdit *m_path = nullptr;
    QPushButton *m_verify = nullptr;
    // The error has two fields: a containing widget, and the text label that errorLabel returns.
    QWidget *m_error = nullptr;
    ToneLabel *m_errorText = nullptr;
    RoundedPanel *m_detection = nullptr;
    ToneLabel *m_detected = nullptr;
    ConnectorSetupIcon *m_summaryIcon = nullptr;
    ToneLabel *m_summaryName = nullptr;
    ToneLabel *m_summaryPath = nullptr;
    QWidget *m_claudeBox = nullptr;
    QWidget *m_codexBox = nullptr;
    // The gemini box is kept alongside the claude and codex boxes, but it is the only one without
    // a getter.
    QWidget *m_geminiBox = nullptr;
    SegmentedPicker *m_effort = nullptr;
    SegmentedPicker *m_sandbox = nullptr;
    QCheckBox *m_webSearch = nullptr;
    QCheckBox *m_bashTool = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_add = nullptr;
};
