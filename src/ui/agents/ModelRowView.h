#pragma once

#include "model/ConnectorModel.h"

#include <QList>
#include <QString>
#include <QWidget>

class AgentEditorViewModel;
class QComboBox;
class QLabel;
class QLineEdit;

// The editor's model row: the listed models (the fetched list, else the connector's built-in
// one) in a picker with "Default" and "Custom...", the free "Model ID" field while a custom
// model is typed, or, with nothing listed, a progress line while a fetch runs and the field
// otherwise. Bound both ways to the editor's model and custom-model flag.
class ModelRowView : public QWidget
{
    Q_OBJECT

public:
    static constexpr char kDefaultTag[] = "__default__";
    static constexpr char kCustomTag[] = "__custom__";

    explicit ModelRowView(AgentEditorViewModel &model, QWidget *parent = nullptr);

    // The models the picker lists now.
    QList<ConnectorModel> listedModels() const;
    // The picker's selection as derived from the editor (a model id or one of the two tags).
    QString selection() const;
    // Writes a picker tag back to the editor.
    void choose(const QString &tag);

    QComboBox *picker() const { return m_picker; }
    // The "Model" label, so a form can line its field up with the rows above it.
    QLabel *caption() const { return m_caption; }
    QLineEdit *modelField() const { return m_field; }
    QWidget *progressLine() const { return m_progress; }

private:
    void refresh();

    AgentEditorViewModel &m_model;
    QComboBox *m_picker = nullptr;
    QLineEdit *m_field = nullptr;
    QWidget *m_progress = nullptr;
    QLabel *m_caption = nullptr;
};
