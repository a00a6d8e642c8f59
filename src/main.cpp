#include "app/ColloquinApplication.h"

#include <QLoggingCategory>

int main(int argc, char *argv[])
{
    // Debug lines (traces, reply previews) stay off unless asked for with QT_LOGGING_RULES,
    // which takes precedence over these rules.
    QLoggingCategory::setFilterRules(QStringLiteral("colloquin.*.debug=false"));
    ColloquinApplication app(argc, argv);
    return app.run();
}
