/*
 * Implements two widgets that draw text from glyph images, each through one Label child. Both
 * follow the same path: a setter changes the label, refit offers its new size to the base widget
 * and marks the fit as stale, and adaptRenderers later scales it with the function shared from
 * Text.h. The file names and strings are also stored in the widgets, because cloning and
 * getRenderFile work from those copies. TextBMFont takes its font and string separately, whereas
 * TextAtlas receives its character map and text together through setProperty.
 */
#include "engine/widgets/TextBMFont.h"

#include "engine/foundation/ObjectFactory.h"
#include "engine/scene/CreateNode.h"
#include "engine/widgets/Text.h"

namespace ge {
namespace ui {

namespace {

// These two objects are constructed during static initialisation and tie each type name to its
// createInstance.
const ObjectFactory::TypeEntry s_bmFontType("TextBMFont", &TextBMFont::createInstance);
const ObjectFactory::TypeEntry s_atlasType("TextAtlas", &TextAtlas::createInstance);

constexpr int kRendererZ = -1;
constexpr int kRendererTag = -1;

// Wraps a plain name as a local file, the one kind that both widgets report.
RenderFile localFile(const std::string& name)
{
    RenderFile file;
    file.type = static_cast<std::int32_t>(Widget::TextureResType::LOCAL);
    file.file = name;
    return file;
}

} // namespace

TextBMFont* TextBMFont::create()
{
    return initAndAutorelease(new (std::nothrow) TextBMFont(), [](TextBMFont* t) { return t->init(); });
}

TextBMFont* TextBMFont::create(const std::string& text, const std::string& filename)
{
    return initAndAutorelease(new (std::nothrow) TextBMFont(), [&](TextBMFont* t) {
        if (!t->init())
            return false;
        // The font goes in before the string so that the text is measured with it. An empty file
        // name is ignored and the string is still set.
        t->setFntFile(filename);
        t->setString(text);
        return true;
    });
}

Ref* TextBMFont::createInstance()
{
    return create();
}

void TextBMFont::initRenderer()
{
    _labelBMFontRenderer = Label::create();
    addProtectedChild(_labelBMFontRenderer, kRendererZ, kRendererTag);
}

void TextBMFont::refit()
{
    fitContentSizeToRenderer(_labelBMFontRenderer->getContentSize());
    _labelBMFontRendererAdaptDirty = true;
}

void TextBMFont::setFntFile(const std::string& fileName)
{
    // An empty name keeps the current font instead of clearing it.
    if (fileName.empty())
        return;
    _fntFileName = fileName;
    _labelBMFontRenderer->setBMFontFilePath(fileName, Vec2::ZERO, 0);
    refit();
}

void TextBMFont::setString(const std::string& value)
{
    // Compares with the label, not with _stringValue. After resetRender the label is empty while
    // the stored string is not, and this way the same text can be applied again.
    if (value == _labelBMFontRenderer->getString())
        return;
    _stringValue = value;
    _labelBMFontRenderer->setString(value);
    refit();
}

int TextBMFont::getStringLength()
{
    return _labelBMFontRenderer->getStringLength();
}

RenderFile TextBMFont::getRenderFile() const
{
    return localFile(_fntFileName);
}

void TextBMFont::resetRender()
{
    const KeepAlive keep(this); // exit handlers of what goes may drop this node
    removeProtectedChild(_labelBMFontRenderer, true);
    // The new label receives neither the stored font file nor the stored string, and no refit
    // happens here; a caller that wants the text back has to set both again.
    initRenderer();
}

Node* TextBMFont::getVirtualRenderer()
{
    return _labelBMFontRenderer;
}

Size TextBMFont::getVirtualRendererSize() const
{
    return _labelBMFontRenderer->getContentSize();
}

void TextBMFont::onSizeChanged()
{
    Widget::onSizeChanged();
    // The label itself is unchanged, but its scale depends on the widget's size and has to be
    // worked out again.
    _labelBMFontRendererAdaptDirty = true;
}

void TextBMFont::adaptRenderers()
{
    if (!_labelBMFontRendererAdaptDirty)
        return;
    // The resulting scale is not asked for, since this widget has no pressed state that would
    // build on it.
    scaleLabelToWidget(_labelBMFontRenderer, _contentSize, _ignoreSize);
    _labelBMFontRendererAdaptDirty = false;
}

Widget* TextBMFont::createCloneInstance()
{
    return create();
}

void TextBMFont::copyOwnProperties(Widget* widget)
{
    // A model of another type gives null, and the widget then stays as it is.
    auto* model = dynamic_cast<TextBMFont*>(widget);
    if (!model)
        return;
    setFntFile(model->_fntFileName);
    setString(model->_stringValue);
}

TextAtlas* TextAtlas::create()
{
    return initAndAutorelease(new (std::nothrow) TextAtlas(), [](TextAtlas* t) { return t->init(); });
}

TextAtlas* TextAtlas::create(const std::string& stringValue, const std::string& charMapFile, int itemWidth,
                             int itemHeight, const std::string& startCharMap)
{
    TextAtlas* atlas = create();
    // A failed creation is passed on to the caller as null.
    if (atlas)
        atlas->setProperty(stringValue, charMapFile, itemWidth, itemHeight, startCharMap);
    return atlas;
}

Ref* TextAtlas::createInstance()
{
    return create();
}

void TextAtlas::initRenderer()
{
    _labelAtlasRenderer = Label::create();
    // The shared fit places the label's anchor at the middle of the widget, so a centred anchor is
    // what centres the text.
    _labelAtlasRenderer->setAnchorPoint(Vec2(0.5f, 0.5f));
    addProtectedChild(_labelAtlasRenderer, kRendererZ, kRendererTag);
}

void TextAtlas::refit()
{
    fitContentSizeToRenderer(_labelAtlasRenderer->getContentSize());
    _labelAtlasRendererAdaptDirty = true;
}

void TextAtlas::setProperty(const std::string& stringValue, const std::string& charMapFile, int itemWidth,
                            int itemHeight, const std::string& startCharMap)
{
    // Besides feeding the label, these copies let a clone repeat the call with the same arguments.
    _stringValue = stringValue;
    _charMapFileName = charMapFile;
    _itemWidth = itemWidth;
    _itemHeight = itemHeight;
    _startCharMap = startCharMap;
    // The first byte read as a signed char: codes above 127 arrive negative.
    const int startChar = startCharMap.empty() ? 0 : static_cast<int>(static_cast<signed char>(startCharMap[0]));
    // A start string of "0" gives 48, the code of the first cell in the image, so "1" is looked up
    // one cell further on. A first byte of 200 arrives as -56, and an empty string as 0.
    _labelAtlasRenderer->setCharMap(charMapFile, itemWidth, itemHeight, startChar);
    // Passed on without the comparison that setString makes, because a new map or cell size calls
    // for a new layout even of the same text.
    _labelAtlasRenderer->setString(stringValue);
    refit();
}

void TextAtlas::setString(const std::string& value)
{
    // Equal text returns early and saves a new layout and refit.
    if (value == _labelAtlasRenderer->getString())
        return;
    _stringValue = value;
    _labelAtlasRenderer->setString(value);
    refit();
}

const std::string& TextAtlas::getString() const
{
    return _labelAtlasRenderer->getString();
}

int TextAtlas::getStringLength()
{
    return _labelAtlasRenderer->getStringLength();
}

RenderFile TextAtlas::getRenderFile() const
{
    return localFile(_charMapFileName);
}

Node* TextAtlas::getVirtualRenderer()
{
    return _labelAtlasRenderer;
}

Size TextAtlas::getVirtualRendererSize() const
{
    return _labelAtlasRenderer->getContentSize();
}

void TextAtlas::onSizeChanged()
{
    Widget::onSizeChanged();
    _labelAtlasRendererAdaptDirty = true;
}

void TextAtlas::adaptRenderers()
{
    if (!_labelAtlasRendererAdaptDirty)
        return;
    // Scales the label as a whole, so the cells stretch with the widget: text 60 wide in a widget
    // 120 wide is drawn at twice its width.
    scaleLabelToWidget(_labelAtlasRenderer, _contentSize, _ignoreSize);
    _labelAtlasRendererAdaptDirty = false;
}

Widget* TextAtlas::createCloneInstance()
{
    return create();
}

void TextAtlas::copyOwnProperties(Widget* widget)
{
    auto* model = dynamic_cast<TextAtlas*>(widget);
    if (!model)
        return;
    // The start string is handed over as it was given, and setProperty derives the character code
    // from it again.
    setProperty(model->_stringValue, model->_charMapFileName, model->_itemWidth, model->_itemHeight,
                model->_startCharMap);
}

} // namespace ui
} // namespace ge
