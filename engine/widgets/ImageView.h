#pragma once
// One image in the widget tree, an image file or a sprite frame, drawn whole
// or as a nine-slice image stretched to the widget's size.
#include <string>

#include "engine/widgets/Widget.h"

namespace ge {
namespace ui {

class Scale9Sprite;

class ImageView : public Widget {
public:
    static ImageView* create();
    static ImageView* create(const std::string& imageFileName, TextureResType texType = TextureResType::LOCAL);
    static Ref* createInstance();

    std::string getDescription() const override { return "ImageView"; }

    bool init() override;
    virtual bool init(const std::string& imageFileName, TextureResType texType);

    void loadTexture(const std::string& fileName, TextureResType texType = TextureResType::LOCAL);
    void setTextureRect(const Rect& rect);
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9Enabled; }
    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return _capInsets; }
    RenderFile getRenderFile() const;

    void ignoreContentAdaptWithSize(bool ignore) override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override { return _imageTextureSize; }
    void setGLProgram(GLProgram* program) override;
    void setGLProgramState(GLProgramState* state) override;

protected:
    ImageView() = default;

    void initRenderer() override;
    void onSizeChanged() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copyOwnProperties(Widget* model) override;

private:
    // After a new image: sizes, colour and a pending fit.
    void setupTexture();

    bool _scale9Enabled = false;
    bool _prevIgnoreSize = true;
    Rect _capInsets;
    Retained<Scale9Sprite> _imageRenderer;
    TextureResType _imageTexType = TextureResType::LOCAL;
    Size _imageTextureSize;
    bool _imageRendererAdaptDirty = true;
    std::string _textureFile;
};

} // namespace ui
} // namespace ge
