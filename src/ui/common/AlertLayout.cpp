#include "ui/common/AlertLayout.h"

#include <QLabel>
#include <QMessageBox>

namespace AlertLayout {

namespace {

// QMessageBox's own name for the label of its informative text, stable across Qt versions.
constexpr char kInformativeLabel[] = "qt_msgbox_informativelabel";

void widen(QLabel *label)
{
    if (label && label->minimumWidth() < kMinimumTextWidth)
        label->setMinimumWidth(kMinimumTextWidth);
}

} // namespace

void polish(QWidget *widget)
{
    if (auto *box = qobject_cast<QMessageBox *>(widget)) {
        // The label exists when the informative text was set before the box first shows.
        widen(box->findChild<QLabel *>(QLatin1String(kInformativeLabel), Qt::FindDirectChildrenOnly));
        return;
    }
    // One made later is polished when it first shows.
    auto *label = qobject_cast<QLabel *>(widget);
    if (label && label->objectName() == QLatin1String(kInformativeLabel)
        && qobject_cast<QMessageBox *>(label->parentWidget()))
        widen(label);
}

} // namespace AlertLayout
