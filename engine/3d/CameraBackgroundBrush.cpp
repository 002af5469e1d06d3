#include "engine/3d/CameraBackgroundBrush.h"

#include <GLES2/gl2.h>
#include <new>

namespace ge {

CameraBackgroundBrush* CameraBackgroundBrush::createNoneBrush()
{
    struct NoneBrush : CameraBackgroundBrush {};
    auto* brush = new (std::nothrow) NoneBrush();
    if (brush)
        brush->autorelease();
    return brush;
}

CameraBackgroundBrush* CameraBackgroundBrush::createDepthBrush(float depth)
{
    auto* brush = new (std::nothrow) CameraBackgroundDepthBrush(depth);
    if (brush)
        brush->autorelease();
    return brush;
}

void CameraBackgroundDepthBrush::drawBackground(Camera*)
{
    GLboolean depthMask = GL_FALSE;
    GLfloat clearDepth = 1.0f;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
    glDepthMask(GL_TRUE);
    glClearDepthf(_depth);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepthf(clearDepth);
    glDepthMask(depthMask);
}

} // namespace ge
