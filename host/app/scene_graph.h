#pragma once
#include <QString>

namespace pavu {

// Whether an OpenGL renderer name is a CPU rasteriser (Mesa's llvmpipe, SwiftShader, ...).
bool isSoftwareOpenGl(const QString& renderer);

// Before the first web view: where the only OpenGL is a CPU rasteriser (virtual machines,
// remote desktops, no GPU driver), the web view is composed with Qt Quick's software renderer.
// An explicit QT_QUICK_BACKEND or QSG_RHI_BACKEND is left to decide.
void chooseSceneGraph();

}  // namespace pavu
