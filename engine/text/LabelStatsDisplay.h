#pragma once
// The director's statistics as three platform-text labels in the system font.
#include "engine/foundation/StatsDisplay.h"

#include <array>

namespace ge {

class Label;

class LabelStatsDisplay : public StatsDisplay {
public:
    ~LabelStatsDisplay() override;

    bool build(const Vec2& origin, float spacing, float scale) override;
    void setText(Line line, const std::string& text) override;
    void draw(Renderer* renderer) override;
    void release() override;

private:
    std::array<Label*, static_cast<std::size_t>(Line::COUNT)> _labels{}; // retained while built
};

} // namespace ge
