// How the desktop backend draws: with OpenGL where the system has graphics
// hardware, in software where OpenGL is itself only a software rasterizer.
#pragma once

#include <string_view>

namespace parvello::host::qt {

// Whether an OpenGL renderer name belongs to a rasterizer that runs on the
// processor (Mesa's llvmpipe, softpipe and swrast, SwiftShader).
bool renderer_is_software(std::string_view renderer);

// Asks the application's OpenGL which renderer it has and, when that is a
// software rasterizer or there is no OpenGL, has every view draw in
// software: the rasterizer would compile shaders on the main thread at
// start and keep a compiler in memory for work the processor does more
// cheaply by itself. Call after the application object exists and before
// the first view or profile.
void choose_graphics_mode();

}  // namespace parvello::host::qt
