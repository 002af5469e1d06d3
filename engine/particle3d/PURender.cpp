/*
 * Gives script-configured renderers their shared copy step and the two depth properties that
 * derived property tables build on.
 */
#include "engine/particle3d/PURender.h"

namespace ge {

void PURender::copyAttributesTo(PURender* render)
{
    Particle3DRender::copyAttributesTo(render);
    render->_renderType = _renderType;
}

const PUPropertyTable& PURender::baseProperties()
{
    using R = PURender;
    static const PUPropertyTable table{
        puRow<R, &R::setDepthTest, &R::isDepthTest>("depth_test"),
        puRow<R, &R::setDepthWrite, &R::isDepthWrite>("depth_write"),
    };
    return table;
}

} // namespace ge
