/*
 * Shows one texture through a protected Scale9Sprite, drawn as a plain quad or as nine slices. A
 * new image passes through loadTexture and then setupTexture, which records its size, fits the
 * widget to it and marks the renderer for refitting. The refit itself waits for adaptRenderers,
 * which gives the renderer the widget's current size. _imageRenderer is used without null checks,
 * so initRenderer has to run before an image, mode or shader is set.
 */
#include "engine/widgets/ImageView.h"

#include "engine/foundation/ObjectFactory.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/Scale9Sprite.h"
#include "engine/widgets/UIHelper.h"

namespace ge {
namespace ui {

namespace {

const ObjectFactory::TypeEntry s_imageViewType("ImageView", &ImageView::createInstance);

constexpr int kRendererZ = -1;
constexpr int kRendererTag = -1;

} // namespace

ImageView* ImageView::create()
{
    return initAndAutorelease(new (std::nothrow) ImageView(), [](ImageView* v) { return v->init(); });
}

ImageView* ImageView::create(const std::string& imageFileName, TextureResType texType)
{
    return initAndAutorelease(new (std::nothrow) ImageView(),
                              [&](ImageView* v) { return v->init(imageFileName, texType); });
}

Ref* ImageView::createInstance()
{
    return create();
}

bool ImageView::init()
{
    if (!Widget::init())
        return false;
    _imageTexType = TextureResType::LOCAL;
    return true;
}

bool ImageView::init(const std::string& imageFileName, TextureResType texType)
{
    if (!Widget::init())
        return false;
    loadTexture(imageFileName, texType);
    return true;
}

void ImageView::initRenderer()
{
    _imageRenderer = Scale9Sprite::create();
    _imageRenderer->setRenderingType(Scale9Sprite::RenderingType::QUAD);
    addProtectedChild(_imageRenderer, kRendererZ, kRendererTag);
}

void ImageView::loadTexture(const std::string& fileName, TextureResType texType)
{
    // An empty name leaves the current image, file name and type as they were.
    if (fileName.empty())
        return;
    _textureFile = fileName;
    _imageTexType = texType;
    loadRendererTexture(_imageRenderer, fileName, texType);
    adoptFirstTextureSize(_imageRenderer->getContentSize());
    setupTexture();
}

void ImageView::setupTexture()
{
    // Recorded first, because fitting the widget here and limiting cap insets later both work from
    // this size.
    _imageTextureSize = _imageRenderer->getContentSize();
    refreshDisplayedColor();
    fitContentSizeToRenderer(_imageTextureSize);
    _imageRendererAdaptDirty = true;
}

void ImageView::setTextureRect(const Rect& rect)
{
    if (_scale9Enabled)
        return;
    if (Sprite* sprite = _imageRenderer->getSprite())
        sprite->setTextureRect(rect);
}

void ImageView::setScale9Enabled(bool enabled)
{
    if (_scale9Enabled == enabled)
        return;
    _scale9Enabled = enabled;
    _imageRenderer->setRenderingType(enabled ? Scale9Sprite::RenderingType::NINE_SLICE
                                             : Scale9Sprite::RenderingType::QUAD);
    if (enabled) {
        // The call below runs with nine-slice already on and writes false to _prevIgnoreSize, so
        // the old setting is saved here and put back after it. With _ignoreSize true, enabling
        // leaves _prevIgnoreSize true, and disabling later passes that true on.
        const bool ignoreBefore = _ignoreSize;
        ignoreContentAdaptWithSize(false);
        _prevIgnoreSize = ignoreBefore;
    } else {
        ignoreContentAdaptWithSize(_prevIgnoreSize);
    }
    // While nine-slice is off setCapInsets only stores the rectangle, so switching it on has to
    // hand it to the renderer.
    setCapInsets(_capInsets);
    _imageRendererAdaptDirty = true;
}

void ImageView::ignoreContentAdaptWithSize(bool ignore)
{
    if (_scale9Enabled && ignore)
        return; // a nine-slice image always takes the widget's size
    Widget::ignoreContentAdaptWithSize(ignore);
    // A false set during nine-slice mode is remembered too and stays in force after the mode is
    // switched off.
    _prevIgnoreSize = ignore;
}

void ImageView::setCapInsets(const Rect& capInsets)
{
    _capInsets = Helper::restrictCapInsetRect(capInsets, _imageTextureSize);
    if (_scale9Enabled)
        _imageRenderer->setCapInsets(_capInsets);
}

RenderFile ImageView::getRenderFile() const
{
    RenderFile file;
    file.type = static_cast<std::int32_t>(_imageTexType);
    file.file = _textureFile;
    return file;
}

Node* ImageView::getVirtualRenderer()
{
    return _imageRenderer;
}

void ImageView::setGLProgram(GLProgram* program)
{
    Widget::setGLProgram(program);
    _imageRenderer->setGLProgram(program);
}

void ImageView::setGLProgramState(GLProgramState* state)
{
    Widget::setGLProgramState(state);
    _imageRenderer->setGLProgramState(state);
}

void ImageView::onSizeChanged()
{
    Widget::onSizeChanged();
    _imageRendererAdaptDirty = true;
}

void ImageView::adaptRenderers()
{
    if (!_imageRendererAdaptDirty)
        return;
    _imageRenderer->setPreferredSize(_contentSize);
    _imageRenderer->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
    _imageRendererAdaptDirty = false;
}

Widget* ImageView::createCloneInstance()
{
    return create();
}

void ImageView::copyOwnProperties(Widget* widget)
{
    auto* model = dynamic_cast<ImageView*>(widget);
    if (!model)
        return;
    _prevIgnoreSize = model->_prevIgnoreSize;
    setScale9Enabled(model->_scale9Enabled);
    // A copied frame can change the texture size, so it comes before setCapInsets, which limits
    // the insets to that size.
    if (copyRendererFrame(_imageRenderer, model->_imageRenderer))
        setupTexture();
    setCapInsets(model->_capInsets);
}

} // namespace ui
} // namespace ge
