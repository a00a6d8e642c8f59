#pragma once

#include <QWidget>

class QToolButton;
class SymbolView;
class ToneLabel;

// The header row both wizards of the connector sheet share: an optional back button, the title
// over the subtitle, and the wizard's symbol at the trailing edge.
class ConnectorWizardHeader : public QWidget
{
    Q_OBJECT

public:
    ConnectorWizardHeader(const QString &symbol, QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &subtitle);
    void setBackVisible(bool visible);

    QToolButton *backButton() const { return m_back; }
    QString title() const;
    QString subtitle() const;

Q_SIGNALS:
    void backRequested();

private:
    QToolButton *m_back = nullptr;
    ToneLabel *m_title = nullptr;
    ToneLabel *m_subtitle = nullptr;
};
