// The yardstick for start-up: an empty DTK main window of Tidvarn's size.
#include <DApplication>
#include <DMainWindow>

DWIDGET_USE_NAMESPACE

int main(int argc, char **argv)
{
    DApplication app(argc, argv);
    DMainWindow window;
    window.setFixedSize(900, 700);
    window.show();
    return app.exec();
}
