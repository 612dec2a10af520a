// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/application.h"

#include "widgets/resourceloader.h"

#include <DGuiApplicationHelper>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

Application::Application(int &argc, char **argv)
    : DApplication(argc, argv)
{
    ResourceLoader::load();
}

// DTK keeps the lock file and the socket of a single instance in the
// temporary folder, named by the key alone under world scope: in a shared
// /tmp another user's lock (a running instance, or a file left there on
// purpose) would make every start of ours a silent second instance. The
// user's runtime folder is the user's alone; DTK looks for the temporary
// folder in TMPDIR, so it is pointed there for this one call.
bool Application::takeSingleInstance()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        QDir().mkpath(folder);
    }
    const bool hadTemporaryFolder = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray temporaryFolder = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(folder));
    const bool first = Dtk::Gui::DGuiApplicationHelper::setSingleInstance(applicationName(),
                                                                          Dtk::Gui::DGuiApplicationHelper::WorldScope);
    if (hadTemporaryFolder)
        qputenv("TMPDIR", temporaryFolder);
    else
        qunsetenv("TMPDIR");
    return first;
}
