#include "app/ColloquinApplication.h"

#include "app/MainWindow.h"
#include "platform/AppPaths.h"
#include "storage/DatabaseManager.h"

ColloquinApplication::ColloquinApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Colloquin"));
    setApplicationDisplayName(QStringLiteral("Colloquin"));
    setOrganizationDomain(QStringLiteral("colloquin.org"));
    setDesktopFileName(QString::fromLatin1(AppPaths::kAppIdentifier));
}

ColloquinApplication::~ColloquinApplication() = default;

int ColloquinApplication::run()
{
    DatabaseManager &storage = DatabaseManager::shared();
    m_window = std::make_unique<MainWindow>();
    if (const auto &fallback = storage.fallback())
        m_window->showStorageWarning(fallback->path, fallback->error);
    m_window->show();
    return exec();
}
