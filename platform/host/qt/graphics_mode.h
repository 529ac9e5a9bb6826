// How the desktop backend draws: with OpenGL where the system has graphics
// hardware, in software where OpenGL is itself only a software rasterizer.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace parvello::host::qt {

// Whether an OpenGL renderer name belongs to a rasterizer that runs on the
// processor (Mesa's llvmpipe, softpipe and swrast, SwiftShader).
bool renderer_is_software(std::string_view renderer);

// What is known of the machine before OpenGL is loaded.
struct DrawingFacts {
  std::optional<std::string> quick_backend;  // QT_QUICK_BACKEND, as the user set it
  bool graphics_device = false;              // a DRM or NVIDIA device node exists
  bool indirect_opengl = false;              // LIBGL_ALWAYS_INDIRECT: the X server renders
};

// Whether drawing is known to be in software without asking OpenGL: the
// user named the software backend, or there is no device OpenGL could draw
// on here, so it could only be a software rasterizer.
bool software_without_asking_opengl(const DrawingFacts& facts);

// Whether `dev` (normally /dev) holds a graphics device node: a DRM card or
// render node, or the NVIDIA driver's device.
bool has_graphics_device(const std::filesystem::path& dev);

// Chooses how every view draws, around the application object's creation.
// Where software drawing is known beforehand, the windowing layer is told to
// load no OpenGL at all: loading the software rasterizer (and its compiler)
// costs about 100 ms of the start and 30 MiB that no view uses. Otherwise,
// once the application exists, it asks OpenGL for its renderer and draws in
// software when that is a software rasterizer, which would compile shaders
// on the main thread at start and keep a compiler in memory for work the
// processor does more cheaply by itself.
class GraphicsModeChoice {
 public:
  // Before the application object exists.
  GraphicsModeChoice();
  // Right after the application object exists, before the first view or profile.
  void application_created();

 private:
  bool decided_ = false;
  bool opengl_held_back_ = false;
};

}  // namespace parvello::host::qt
