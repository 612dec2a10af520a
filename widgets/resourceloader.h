// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pictures, style sheets and animation frames are compiled into a static
// library, where nothing else would make the linker keep them: every program
// that shows our widgets registers them once at start.
namespace ResourceLoader {

void load();

} // namespace ResourceLoader
