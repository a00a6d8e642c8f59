#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class AgentCreationWizardViewModel;
class AvatarView;
class QLabel;

// One preset of the avatar grid: the picture at 56 px with, when selected, an accent ring 3 px
// outside it and both drawn at 110 %; the preset's label below.
class AgentWizardAvatarCell : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kAvatar = 56;

    AgentWizardAvatarCell(QString presetId, QString label, QWidget *parent = nullptr);

    const QString &presetId() const { return m_presetId; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_presetId;
    QString m_label;
    bool m_selected = false;
};

// The avatar step: the title with the name, the grid of the twelve presets (four columns) and
// the preview of the chosen avatar beside the name.
class AgentWizardAvatarStep : public QWidget
{
    Q_OBJECT

public:
    explicit AgentWizardAvatarStep(AgentCreationWizardViewModel &wizard, QWidget *parent = nullptr);

    const QList<AgentWizardAvatarCell *> &cells() const { return m_cells; }
    AvatarView *preview() const { return m_preview; }
    QLabel *previewName() const { return m_previewName; }
    QLabel *titleLabel() const { return m_title; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void restyle();

    AgentCreationWizardViewModel &m_wizard;
    QLabel *m_title = nullptr;
    QList<AgentWizardAvatarCell *> m_cells;
    QWidget *m_previewPill = nullptr;
    AvatarView *m_preview = nullptr;
    QLabel *m_previewName = nullptr;
};
