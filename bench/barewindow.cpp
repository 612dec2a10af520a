// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for start-up: an empty DTK main window of Tidvarn's size.
// With --raster it renders its widgets without OpenGL, as Tidvarn does.
#include <DApplication>
#include <DMainWindow>

#include <cstring>

DWIDGET_USE_NAMESPACE

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--raster") == 0)
        QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets, true);
    DApplication app(argc, argv);
    DMainWindow window;
    window.setFixedSize(900, 700);
    window.show();
    return app.exec();
}
