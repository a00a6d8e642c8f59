#include "app/ColloquinApplication.h"
#include "app/InterfaceLanguage.h"
#include "platform/AppPaths.h"
#include "storage/DatabaseManager.h"
#include "storage/IntegrityCheckAhead.h"
#include "ui/shell/ApplicationShell.h"

#include <QLoggingCategory>

int main(int argc, char *argv[])
{
    // Debug lines (traces, reply previews) stay off unless asked for with QT_LOGGING_RULES,
    // which takes precedence over these rules.
    QLoggingCategory::setFilterRules(QStringLiteral("colloquin.*.debug=false"));
    // The database file's check reads for tens of milliseconds, more on a large file: it runs
    // while the application object connects to the window system.
    IntegrityCheckAhead::start(AppPaths::databaseFile());
    ColloquinApplication app(argc, argv);
    // Before storage: a second launch hands over to the running one and ends here.
    if (const std::optional<int> exitCode = app.claimSingleInstance()) {
        IntegrityCheckAhead::stop();
        return *exitCode;
    }
    // Right after storage opens and before the first widget: the interface language.
    app.setLanguageHook([&app] { InterfaceLanguage::applyAtStart(app.storage().settings(), app); });
    app.openStorage(&ApplicationShell::prepare);
    ApplicationShell shell(app);
    shell.show();
    // The first frame needs none of them; they would only compete with it.
    shell.afterFirstFrame([&app] { app.startLaunchTasks(); });
    return app.exec();
}
