/*
 * Declares two sibling widgets that each hold one label together with the inputs it was built
 * from. Measuring goes through the label, while cloning uses the stored inputs. A dirty flag in
 * each widget marks that the label's scale may no longer match the widget's size, and
 * adaptRenderers clears it. Label is merely forward-declared, so the functions that call into it
 * are defined in the source file.
 */
#pragma once
// Text widgets over file fonts: a bitmap font description, or a character-map
// image of fixed-size cells. Each label is scaled to the widget's custom size.
#include <string>

#include "engine/widgets/Widget.h"

namespace ge {

class Label;

namespace ui {

class TextBMFont : public Widget {
public:
    static TextBMFont* create();
    static TextBMFont* create(const std::string& text, const std::string& filename);
    static Ref* createInstance();

    std::string getDescription() const override { return "TextBMFont"; }

    // An empty name is ignored, and the font set before stays.
    void setFntFile(const std::string& fileName);
    void setString(const std::string& value);
    // Answers the stored string, which outlives resetRender; getStringLength asks the label
    // instead.
    const std::string& getString() const { return _stringValue; }
    int getStringLength();
    RenderFile getRenderFile() const;
    // Throws the label away and makes a new empty one.
    void resetRender();

    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

protected:
    TextBMFont() = default;

    void initRenderer() override;
    void onSizeChanged() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copyOwnProperties(Widget* model) override;

private:
    // Has to follow each change to the label that can alter its size.
    void refit();

    Retained<Label> _labelBMFontRenderer;
    std::string _fntFileName;
    std::string _stringValue;
    // Starts true so that the first adaptRenderers does a fit.
    bool _labelBMFontRendererAdaptDirty = true;
};

class TextAtlas : public Widget {
public:
    static TextAtlas* create();
    static TextAtlas* create(const std::string& stringValue, const std::string& charMapFile, int itemWidth,
                             int itemHeight, const std::string& startCharMap);
    static Ref* createInstance();

    std::string getDescription() const override { return "TextAtlas"; }

    // Replaces the text, map, cell size and start character in one step.
    void setProperty(const std::string& stringValue, const std::string& charMapFile, int itemWidth, int itemHeight,
                     const std::string& startCharMap);
    void setString(const std::string& value);
    // Answers from the label, unlike TextBMFont::getString.
    const std::string& getString() const;
    int getStringLength();
    RenderFile getRenderFile() const;

    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

protected:
    TextAtlas() = default;

    void initRenderer() override;
    void onSizeChanged() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copyOwnProperties(Widget* model) override;

private:
    void refit();

    Retained<Label> _labelAtlasRenderer;
    std::string _stringValue;
    std::string _charMapFileName;
    int _itemWidth = 0;
    int _itemHeight = 0;
    // Kept whole for cloning, although only its first byte is used.
    std::string _startCharMap;
    bool _labelAtlasRendererAdaptDirty = true;
};

} // namespace ui
} // namespace ge
