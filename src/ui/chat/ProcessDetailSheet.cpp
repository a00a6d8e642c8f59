/*
 * Builds a read-only, window-modal dialog for one process log: four labelled monospace fields for
 * the command, the arguments one per line, and the standard output and standard error previews,
 * then a Close button. The log is kept in m_log and only read here.
 */
#include "ui/chat/ProcessDetailSheet.h"

#include "ui/chat/ChatStyle.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

ProcessDetailSheet::ProcessDetailSheet(ProcessLog log, QString agentName, QWidget *parent)
    : QDialog(parent)
    , m_log(std::move(log))
{
    setWindowTitle(agentName);
    setWindowModality(Qt::WindowModal);
    resize(640, 520);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // Each field's object name is its label. Short fields are fixed at three text lines plus 12
    // px, e.g. 15 px line spacing gives 57 px; tall fields keep their own height.
    const auto addText = [&](const QString &label, const QString &text, bool tall) {
        auto *field = new QPlainTextEdit(this);
        field->setReadOnly(true);
        field->setPlainText(text);
        field->setFont(ChatStyle::monospace(12));
        field->setObjectName(label);
        if (!tall)
            field->setFixedHeight(field->fontMetrics().lineSpacing() * 3 + 12);
        form->addRow(label, field);
    };
    addText(QStringLiteral("command"), m_log.command, false);
    addText(QStringLiteral("arguments"), m_log.args.join(QLatin1Char('\n')), false);
    // A missing preview shows as an empty field.
    addText(QStringLiteral("stdout"), m_log.stdoutPreview.value_or(QString()), true);
    addText(QStringLiteral("stderr"), m_log.stderrPreview.value_or(QString()), true);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so the box emits rejected and the dialog closes through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
