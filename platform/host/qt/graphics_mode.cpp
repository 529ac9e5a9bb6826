#include "platform/host/qt/graphics_mode.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

#include <array>

namespace parvello::host::qt {

bool renderer_is_software(std::string_view renderer) {
  static constexpr std::array<std::string_view, 4> kSoftware = {"llvmpipe", "softpipe", "Software Rasterizer",
                                                                "SwiftShader"};
  for (auto name : kSoftware) {
    if (renderer.find(name) != std::string_view::npos) return true;
  }
  return false;
}

namespace {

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

void choose_graphics_mode() {
  // A backend the user chose for the scene graph stands.
  if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) return;
  if (opengl_is_software()) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace parvello::host::qt
