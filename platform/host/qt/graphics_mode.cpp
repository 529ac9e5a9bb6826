#include "platform/host/qt/graphics_mode.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

#include <array>
#include <cstdlib>
#include <system_error>

namespace parvello::host::qt {

namespace {

// The windowing layer's switch for its OpenGL integration; "none" loads none.
constexpr const char* kGlIntegration = "QT_XCB_GL_INTEGRATION";

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// Whether OpenGL here is missing or only a software rasterizer.
bool opengl_is_software() {
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  if (QOpenGLContext* shared = QOpenGLContext::globalShareContext()) context.setShareContext(shared);
  if (!context.create() || !context.makeCurrent(&surface)) return true;
  const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  const bool software = !name || renderer_is_software(name);
  context.doneCurrent();
  return software;
}

}  // namespace

bool renderer_is_software(std::string_view renderer) {
  static constexpr std::array<std::string_view, 4> kSoftware = {"llvmpipe", "softpipe", "Software Rasterizer",
                                                                "SwiftShader"};
  for (auto name : kSoftware) {
    if (renderer.find(name) != std::string_view::npos) return true;
  }
  return false;
}

bool software_without_asking_opengl(const DrawingFacts& facts) {
  // A backend the user chose for the scene graph stands.
  if (facts.quick_backend) return *facts.quick_backend == "software";
  return !facts.graphics_device && !facts.indirect_opengl;
}

bool has_graphics_device(const std::filesystem::path& dev) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dev / "dri", ec)) {
    const auto name = entry.path().filename().string();
    if (name.starts_with("card") || name.starts_with("renderD")) return true;
  }
  return std::filesystem::exists(dev / "nvidiactl", ec);
}

GraphicsModeChoice::GraphicsModeChoice() {
  const auto quick_backend = env("QT_QUICK_BACKEND");
  DrawingFacts facts{quick_backend, has_graphics_device("/dev"), env("LIBGL_ALWAYS_INDIRECT").has_value()};
  // With a backend named, nothing is asked of OpenGL either way.
  decided_ = quick_backend.has_value();
  if (!software_without_asking_opengl(facts)) return;
  decided_ = true;
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  if (!env(kGlIntegration)) {
    ::setenv(kGlIntegration, "none", 1);
    opengl_held_back_ = true;
  }
}

void GraphicsModeChoice::application_created() {
  // The windowing layer has read its switch; programs the browser starts
  // (a file's application, the desktop's opener) keep their OpenGL.
  if (opengl_held_back_) ::unsetenv(kGlIntegration);
  if (!decided_ && opengl_is_software()) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace parvello::host::qt
