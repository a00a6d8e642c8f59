#pragma once

#include "ui/panels/DirectoryPicker.h"

class QFileDialog;

// The folder picker on Linux: Qt's own (non-native) file dialog, window-modal over `parent`,
// opened with open(), folders only, several at a time (extended selection on its list and tree
// views), confirming with "追加" and titled with what to choose.
class FileDialogDirectoryPicker final : public DirectoryPicker
{
public:
    void pickDirectories(QWidget *parent, Done done) override;

    // The configured dialog, not yet open; deleted when it closes.
    static QFileDialog *createDialog(QWidget *parent);
};
