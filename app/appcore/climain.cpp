// SPDX-License-Identifier: GPL-3.0-or-later
// The commands ("clean", "--help", "--version"), on QtCore alone: no
// display, session bus or single instance. tidvarn hands it the process with
// the same arguments.
#include "app/appcore/commandline.h"

int main(int argc, char *argv[])
{
    return CommandLine::exec(argc, argv);
}
