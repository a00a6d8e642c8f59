#pragma once

#include "model/Connector.h"
#include "ui/common/RoundedPanel.h"

class QPushButton;

// One saved API connector in a list: its provider's icon in the provider's colour, its name
// over its provider, "接続済み", and the edit and delete buttons (delete acts at once; the view
// model refuses it while agents use the connector).
class SavedAPIConnectorRow : public RoundedPanel
{
    Q_OBJECT

public:
    explicit SavedAPIConnectorRow(const Connector &connector, QWidget *parent = nullptr);

    // The colour a provider is drawn in: green OpenAI, teal compatible, orange Anthropic,
    // blue Google; a connector without a type counts as compatible.
    static ColorToken providerColor(std::optional<APIConnectorType> type);
    // "ChatGPT API", "OpenAI互換", "Claude API", "Gemini API"; empty without a type.
    static QString providerLabel(std::optional<APIConnectorType> type);

    // For a grouped section that draws the panel itself: no fill and no card padding.
    void setPlainRow();

    const Connector &connector() const { return m_connector; }
    QPushButton *editButton() const { return m_edit; }
    QPushButton *deleteButton() const { return m_delete; }

Q_SIGNALS:
    void editRequested(const Connector &connector);
    void deleteRequested(const QString &command);

protected:
    void changeEvent(QEvent *event) override;

private:
    void styleDelete();

    Connector m_connector;
    QPushButton *m_edit = nullptr;
    QPushButton *m_delete = nullptr;
};
