#pragma once
// The game's rich text: an ordered list of elements laid out as rows of
// renderer nodes, wrapped at the widget's width in wrapping mode, with
// underlined and tappable text runs. Elements come from server data through
// scripts, so the layout accepts any of them without trusting their sizes.

#include "engine/widgets/Widget.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ge {
class EventListenerTouchOneByOne;
class Label;
} // namespace ge

class RichElementEx;

class RichTextEx : public ge::ui::Widget {
public:
    static RichTextEx* create();

    RichTextEx() = default;
    ~RichTextEx() override;

    // An index outside 0..count is refused with a log line.
    void insertElement(RichElementEx* element, int index);
    void pushBackElement(RichElementEx* element);
    // An index outside 0..count-1 is refused with a log line.
    void removeElement(int index);
    void removeElement(RichElementEx* element);
    // Takes effect at the next layout.
    void setVerticalSpace(float space) { _verticalSpace = space; }
    float getVerticalSpace() const { return _verticalSpace; }
    const std::vector<RichElementEx*>& getElements() const { return _elements; }

    void formatText();
    void ignoreContentAdaptWithSize(bool ignore) override;
    // Gives a laid-out text run carrying a handler id its tap handling.
    void setTextTouchEvent(ge::Node* node);

    std::string getDescription() const override { return "RichTextEx"; }
    ge::Size getVirtualRendererSize() const override { return _rowSize; }
    // The renderers of the current layout, in placing order.
    const std::vector<ge::Node*>& getRenderers() const { return _renderers; }
    std::size_t getTouchListenerCount() const { return _touchListeners.size(); }

    // A tap that moves further than this in one step is no longer a tap.
    static constexpr float TAP_SLOP = 5.0f;

protected:
    void initRenderer() override {}
    void adaptRenderers() override { formatText(); }

private:
    struct Placed {
        ge::Node* node; // retained while the layout runs
        bool textRun;
    };

    void clearLayout();
    void newLine();
    void append(ge::Node* node, bool textRun);
    void placeText(const RichElementEx& element);
    void placeNode(ge::Node* node);
    void placeLines();
    // A label of the run's text, with its underline bar and handler id.
    ge::Label* makeTextRun(const std::string& text, const RichElementEx& element);
    void markDirty() { _formatDirty = true; }

    bool _touchMoved = true;
    bool _formatDirty = true;
    std::vector<RichElementEx*> _elements; // retained
    std::vector<std::vector<Placed>> _lines;
    float _leftSpace = 0.0f;
    float _verticalSpace = 0.0f;
    std::vector<ge::EventListenerTouchOneByOne*> _touchListeners; // retained
    std::vector<ge::Node*> _renderers; // retained, children of this widget
    ge::Size _rowSize;
};
