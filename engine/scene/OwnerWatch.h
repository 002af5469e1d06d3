#pragma once
// A component that tells when it is taken off its owner, which happens at
// the latest when the owner goes: whoever keeps a plain pointer to a node it
// does not own learns here to forget it.
#include <functional>
#include <string>

#include "engine/scene/Component.h"

namespace ge {

class OwnerWatch : public Component {
public:
    using Callback = std::function<void(Node* owner)>;

    // `keep` (retained while the watch lives, may be null) is what the
    // callback reaches, so it cannot be freed before the owner is.
    static OwnerWatch* create(const std::string& name, Callback onGone, Ref* keep = nullptr);
    ~OwnerWatch() override;

    // Runs the callback once.
    void onRemove() override;

private:
    OwnerWatch() = default;

    Callback _onGone;
    Ref* _keep = nullptr; // retained
};

} // namespace ge
