/*
 * Builds the two connector alerts and opens them through a slot owned by the caller. Each box
 * deletes itself on close, so the caller's QPointer slot turns null once it is gone. The
 * delete-blocked path reads its flag and agent names from the model and writes the flag back when
 * the box finishes. The terminal path replaces whatever box the slot held.
 */
#include "ui/connectors/ConnectorAlerts.h"

#include "ui/connectors/ConnectorSetupViewModel.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {

// This struct exists only so that tr() looks its strings up under the ConnectorAlerts translation
// context.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(ConnectorAlerts)
};

} // namespace

namespace ConnectorAlerts {

QMessageBox *deleteBlocked(const QStringList &agentNames, QWidget *parent)
{
    auto *box = new QMessageBox(QMessageBox::Warning, Texts::tr("削除できません"),
        Texts::tr("削除できません"), QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("deleteBlockedAlert"));
    box->setInformativeText(Texts::tr("以下のエージェントがこのコネクタを使用中です:\n")
        + agentNames.join(QStringLiteral(", "))
        + Texts::tr("\n\n先にエージェントのコネクタを変更してください"));
    // Deletion on close is what lets a QPointer held by the caller drop back to null after the
    // user dismisses the box.
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

QMessageBox *terminalCommand(const QString &tool, const QString &command, QWidget *parent)
{
    auto *box = new QMessageBox(QMessageBox::Information, Texts::tr("ターミナルを開けませんでした"),
        Texts::tr("ターミナルを開けませんでした"), QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("terminalCommandBox"));
    box->setInformativeText(
        Texts::tr("%1 のサインインは、お使いのターミナルで次のコマンドを実行してください。"
                  "完了したらこのウィンドウに戻ると状態が更新されます。\n\n%2")
            .arg(tool, command));
    // The text is selectable so that the command shown in the informative text can be copied.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

void showDeleteBlocked(ConnectorSetupViewModel &model, QWidget *parent, QPointer<QMessageBox> &shown)
{
    // It returns when the model is not asking, or when the slot still holds an open box, so at
    // most one such alert shows per slot.
    if (!model.deleteBlockedAlert() || shown)
        return;
    shown = deleteBlocked(model.deleteBlockedAgentNames(), parent);
    // The connection's context is the model, so it is dropped if the model dies first. Any close,
    // whichever button, clears the flag.
    QObject::connect(shown, &QMessageBox::finished, &model, [&model] { model.setDeleteBlockedAlert(false); });
    shown->open();
}

void showTerminalCommand(const QString &tool, const QString &command, QWidget *parent, QPointer<QMessageBox> &shown)
{
    // The old box closes and, being delete-on-close, removes itself; the slot is then reused for
    // the new one.
    if (shown)
        shown->close();
    shown = terminalCommand(tool, command, parent);
    shown->open();
}

} // namespace ConnectorAlerts
