#include "scene_graph.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

namespace pavu {

namespace {

// The renderer's name, read through the context Qt shares with the web engine (made at start
// for it), or empty when there is none or it cannot be made current.
QString openGlRenderer() {
    QOpenGLContext* context = QOpenGLContext::globalShareContext();
    if (!context) return {};
    QOffscreenSurface surface;
    surface.setFormat(context->format());
    surface.create();
    if (!context->makeCurrent(&surface)) return {};
    const auto* name = reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER));
    QString renderer = name ? QString::fromLatin1(name) : QString();
    context->doneCurrent();
    return renderer;
}

}  // namespace

bool isSoftwareOpenGl(const QString& renderer) {
    // Mesa's CPU drivers, Google's SwiftShader and Windows' own GDI renderer.
    static const char* const kNames[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader", "gdi generic"};
    for (const char* name : kNames)
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive)) return true;
    return false;
}

void chooseSceneGraph() {
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND")) return;
    if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL) return;
    // Composing with OpenGL on a CPU rasteriser draws every frame of the window twice and
    // reads it back: a core busy while anything on the page moves. The software renderer
    // copies the web engine's frames as they are.
    if (isSoftwareOpenGl(openGlRenderer())) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace pavu
