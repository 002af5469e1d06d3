#pragma once
// A component with input hooks: adding it makes its owner update its
// components every frame; the hooks come from InputDelegate.
#include "engine/editor-support/studio/components/InputDelegate.h"
#include "engine/scene/Component.h"

namespace ge::studio {

class ComController : public Component, public InputDelegate {
public:
    static const char* const ComponentName;

    static ComController* create();
    static Ref* createInstance();

    void onEnter() override;
    void onAdd() override;

protected:
    ComController();
};

} // namespace ge::studio
