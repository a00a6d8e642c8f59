#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Lets the user choose folders for a session's additional directories. `done` gets the chosen
// folders' absolute paths in order; it is not called when the user cancels.
class DirectoryPicker
{
public:
    using Done = std::function<void(const QStringList &paths)>;

    virtual ~DirectoryPicker() = default;
    // Returns at once; the choice arrives later through `done`.
    virtual void pickDirectories(QWidget *parent, Done done) = 0;
};
