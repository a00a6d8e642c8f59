/*
 * Builds a folder dialog and hands the chosen paths to a callback once the user accepts:
 * createDialog sets the dialog up, and pickDirectories wires up acceptance and opens it without
 * blocking.
 */
#include "ui/panels/FileDialogDirectoryPicker.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFileDialog>
#include <QListView>
#include <QTreeView>

QFileDialog *FileDialogDirectoryPicker::createDialog(QWidget *parent)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("directoryPicker"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // Qt's own dialog is needed here, because the list and tree views whose selection mode is
    // widened below are children of that dialog.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setWindowTitle(QCoreApplication::translate(
        "WorkspacePanelView", "エージェントがアクセスする追加ディレクトリを選択してください"));
    dialog->setLabelText(QFileDialog::Accept, QCoreApplication::translate("WorkspacePanelView", "追加"));
    // Qt's dialog offers one folder at a time; its views take several.
    for (QListView *view : dialog->findChildren<QListView *>(QStringLiteral("listView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (QTreeView *view : dialog->findChildren<QTreeView *>(QStringLiteral("treeView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return dialog;
}

void FileDialogDirectoryPicker::pickDirectories(QWidget *parent, Done done)
{
    QFileDialog *dialog = createDialog(parent);
    // The connection lives on the dialog, which deletes itself on close. A cancelled dialog never
    // emits accepted, so `done` runs only for a confirmed choice, and an empty `done` is skipped.
    QObject::connect(dialog, &QFileDialog::accepted, dialog, [dialog, done] {
        if (done)
            done(dialog->selectedFiles());
    });
    dialog->open();
}
