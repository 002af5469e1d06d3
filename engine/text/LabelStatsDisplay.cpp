/*
 * Shows a block of statistics lines, one retained system-font label per array slot. build empties
 * the slots and fills them again, setText changes a label's string and draw visits the labels.
 * Null slots are skipped throughout, so setText, draw and release do nothing on an unbuilt
 * display.
 */
#include "engine/text/LabelStatsDisplay.h"

#include "engine/foundation/Mat4.h"
#include "engine/platform/host/text/FontLookup.h"
#include "engine/text/Label.h"

namespace ge {

namespace {

const float kFontSize = 16.0f;

} // namespace

LabelStatsDisplay::~LabelStatsDisplay()
{
    release();
}

bool LabelStatsDisplay::build(const Vec2& origin, float spacing, float scale)
{
    release();
    for (std::size_t i = 0; i < _labels.size(); ++i) {
        Label* label = Label::createWithSystemFont("", host::systemFontFamily(), kFontSize);
        if (!label) {
            // Labels made earlier in this loop are given back too, so a failed build leaves no
            // half-filled block.
            release();
            return false;
        }
        label->retain();
        label->setAnchorPoint(Vec2::ZERO);
        label->setScale(scale);
        label->setPosition(origin.x, origin.y + spacing * static_cast<float>(i));
        _labels[i] = label;
    }
    return true;
}

void LabelStatsDisplay::setText(Line line, const std::string& text)
{
    Label* label = _labels[static_cast<std::size_t>(line)];
    if (label)
        label->setString(text);
}

void LabelStatsDisplay::draw(Renderer* renderer)
{
    if (!renderer)
        return;
    // Counts down from the last slot; testing before the decrement lets the unsigned index stop
    // after 0.
    for (std::size_t i = _labels.size(); i-- > 0;)
        if (_labels[i])
            _labels[i]->visit(renderer, Mat4::IDENTITY, 0);
}

void LabelStatsDisplay::release()
{
    for (Label*& label : _labels) {
        if (label)
            label->release();
        label = nullptr;
    }
}

} // namespace ge
