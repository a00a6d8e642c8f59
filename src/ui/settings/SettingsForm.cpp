/*
 * Lays out a settings tab as a vertical scroll area whose single content widget holds one column:
 * sections, each optionally preceded by a header widget, above a closing stretch. addSection
 * inserts before that stretch, so sections appear in call order and stay at the top. header finds
 * a section's header again by looking at the item just above the section.
 */
#include "ui/settings/SettingsForm.h"

#include "ui/common/HelpButton.h"
#include "ui/common/SymbolView.h"
#include "ui/settings/DefaultsNote.h"
#include "ui/settings/SettingsSection.h"
#include "ui/settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SettingsForm::SettingsForm(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Resizable content with no horizontal scroll bar makes the column follow the viewport's width
    // and scroll only vertically.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("formContent"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(20, 16, 20, 20);
    m_column->setSpacing(6);
    // From here on the stretch is always the column's last item, and addSection counts on that to
    // insert above it.
    m_column->addStretch(1);
    setWidget(m_content);
}

SettingsSection *SettingsForm::addSection(const QString &title, const QString &help, const QString &symbol)
{
    // With only the stretch, count is 1 and end is 0. A titled section then puts its header at 0
    // and itself at 1, and the stretch moves to 2.
    const int end = m_column->count() - 1; // before the closing stretch
    int at = end;
    if (!title.isEmpty()) {
        auto *header = new QWidget(m_content);
        header->setObjectName(QStringLiteral("sectionHeader"));
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(4, 10, 0, 0);
        row->setSpacing(SettingsStyle::kHeaderSpacing);
        if (!symbol.isEmpty()) {
            auto *icon = new SymbolView(symbol, 14, ColorToken::Text, header);
            icon->setObjectName(QStringLiteral("sectionSymbol"));
            row->addWidget(icon);
        }
        auto *text = new QLabel(title, header);
        text->setObjectName(QStringLiteral("sectionTitle"));
        text->setTextFormat(Qt::PlainText);
        QFont bold = text->font();
        bold.setWeight(QFont::DemiBold);
        text->setFont(bold);
        row->addWidget(text);
        if (!help.isEmpty())
            row->addWidget(new HelpButton(help, HelpButton::settingsWindowLook(), header));
        row->addStretch(1);
        m_column->insertWidget(at++, header);
    }
    auto *section = new SettingsSection(m_content);
    m_column->insertWidget(at, section);
    return section;
}

QWidget *SettingsForm::header(SettingsSection *section) const
{
    const int at = m_column->indexOf(section);
    // An index of 0 has nothing above it, and -1 means the section is not in this column.
    if (at <= 0)
        return nullptr;
    QWidget *before = m_column->itemAt(at - 1)->widget();
    // A header is told apart from the section before it by the object name set in addSection, so
    // an untitled section directly below another section gives null.
    return before && before->objectName() == QLatin1String("sectionHeader") ? before : nullptr;
}

void SettingsForm::addDefaultsNote()
{
    addSection()->addRow(new DefaultsNote);
}
