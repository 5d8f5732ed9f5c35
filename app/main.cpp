#include "startup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    velmora::setUpApplication(app);

    velmora::Startup startup;
    startup.show();
    return app.exec();
}
