#include "app/ColloquinApplication.h"

int main(int argc, char *argv[])
{
    ColloquinApplication app(argc, argv);
    return app.run();
}
