#pragma once
// The touchable entries of a menu: the base item (enabled and selected state,
// callback, activation), an item showing a label, an item showing one of
// three images, an item built from image files, and a toggle that cycles
// through sub-items.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/foundation/WeakHandle.h"
#include "engine/scene/Node.h"

namespace ge {

class SpriteFrame;

using MenuCallback = std::function<void(Ref*)>;

class MenuItem : public Node {
public:
    static MenuItem* create();
    static MenuItem* create(const MenuCallback& callback);

    MenuItem() = default;

    bool initWithCallback(const MenuCallback& callback);
    void setCallback(const MenuCallback& callback) { _callback = callback; }
    // The item's rectangle in its parent's space.
    Rect rect() const;
    std::string getDescription() const override;

    virtual void activate();
    virtual void selected() { _selected = true; }
    virtual void unselected() { _selected = false; }
    virtual bool isEnabled() const { return _enabled; }
    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    virtual bool isSelected() const { return _selected; }

protected:
    bool _selected = false;
    bool _enabled = false;
    MenuCallback _callback;
};

// Shows a label node (any node; its text is reached when it is a
// LabelProtocol). Grows to 1.2 times its scale while selected and greys out
// while disabled.
class MenuItemLabel : public MenuItem {
public:
    static constexpr int kZoomActionTag = static_cast<int>(0xC0C05002);

    static MenuItemLabel* create(Node* label);
    static MenuItemLabel* create(Node* label, const MenuCallback& callback);

    bool initWithLabel(Node* label, const MenuCallback& callback);
    void setLabel(Node* label);
    Node* getLabel() const { return _label; }
    // Empty (and nothing set) when the label has no text interface.
    void setString(const std::string& text);
    std::string getString() const;
    void setDisabledColor(const Color3B& color) { _disabledColor = color; }
    const Color3B& getDisabledColor() const { return _disabledColor; }

    void activate() override;
    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

protected:
    // A label taken away by these is forgotten.
    void doRemoveChild(Node* child, bool cleanup) override;
    void doRemoveAllChildren(bool cleanup) override;
    Color3B _colorBackup{255, 255, 255};
    float _originalScale = 1.0f;
    Color3B _disabledColor{126, 126, 126};
    Node* _label = nullptr; // a child
};

// A label item whose label is drawn with a platform font. Labels come from
// the installed factory (the text subsystem installs its system-font label);
// without one, creation fails with a log line.
class MenuItemFont : public MenuItemLabel {
public:
    // Makes a label node for (text, font name, font size).
    using LabelFactory = std::function<Node*(const std::string&, const std::string&, float)>;
    static void setLabelFactory(const LabelFactory& factory);

    static void setFontSize(int size);
    static int getFontSize();
    static void setFontName(const std::string& name);
    static const std::string& getFontName();

    static MenuItemFont* create(const std::string& text = "");
    static MenuItemFont* create(const std::string& text, const MenuCallback& callback);

    bool initWithString(const std::string& text, const MenuCallback& callback);
    // Both remake the label in the new font; the item takes its size.
    void setFontSizeObj(int size);
    int getFontSizeObj() const { return _fontSize; }
    void setFontNameObj(const std::string& name);
    const std::string& getFontNameObj() const { return _fontName; }

protected:
    void remakeLabel();

    int _fontSize = 0;
    std::string _fontName;
};

// A label item whose label is a character-map label, made by the installed
// factory (the text subsystem installs its own); without one, creation fails
// with a log line.
class MenuItemAtlasFont : public MenuItemLabel {
public:
    // Makes a label node for (text, character-map file, item width, item height, first character).
    using LabelFactory = std::function<Node*(const std::string&, const std::string&, int, int, char)>;
    static void setLabelFactory(const LabelFactory& factory);

    static MenuItemAtlasFont* create(const std::string& text, const std::string& charMapFile, int itemWidth,
                                     int itemHeight, char startCharMap, const MenuCallback& callback = MenuCallback());
    bool initWithString(const std::string& text, const std::string& charMapFile, int itemWidth, int itemHeight,
                        char startCharMap, const MenuCallback& callback);
};

class MenuItemSprite : public MenuItem {
public:
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled = nullptr);
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled, const MenuCallback& callback);

    bool initWithNormalSprite(Node* normal, Node* selected, Node* disabled, const MenuCallback& callback);
    // A normal image is never replaced by none: null is refused with a log line.
    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);
    Node* getNormalImage() const { return _normalImage; }
    Node* getSelectedImage() const { return _selectedImage; }
    Node* getDisabledImage() const { return _disabledImage; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

protected:
    // Images taken away by these are forgotten.
    void doRemoveChild(Node* child, bool cleanup) override;
    void doRemoveAllChildren(bool cleanup) override;
    virtual void updateImagesVisibility();
    void replaceImage(Node*& slot, Node* image);

    Node* _normalImage = nullptr; // children
    Node* _selectedImage = nullptr;
    Node* _disabledImage = nullptr;
};

class MenuItemImage : public MenuItemSprite {
public:
    static MenuItemImage* create();
    static MenuItemImage* create(const std::string& normalImage, const std::string& selectedImage);
    static MenuItemImage* create(const std::string& normalImage, const std::string& selectedImage,
                                 const std::string& disabledImage);
    static MenuItemImage* create(const std::string& normalImage, const std::string& selectedImage,
                                 const MenuCallback& callback);
    static MenuItemImage* create(const std::string& normalImage, const std::string& selectedImage,
                                 const std::string& disabledImage, const MenuCallback& callback);

    bool init() override;
    bool initWithNormalImage(const std::string& normalImage, const std::string& selectedImage,
                             const std::string& disabledImage, const MenuCallback& callback);
    void setNormalSpriteFrame(SpriteFrame* frame);
    void setSelectedSpriteFrame(SpriteFrame* frame);
    void setDisabledSpriteFrame(SpriteFrame* frame);
};

class MenuItemToggle : public MenuItem {
public:
    static MenuItemToggle* create();
    static MenuItemToggle* create(MenuItem* item);
    static MenuItemToggle* createWithCallback(const MenuCallback& callback, const Vector<MenuItem*>& items);

    bool initWithItem(MenuItem* item);
    // A sub-item that holds the toggle (the toggle itself, a node above it,
    // a toggle listing it) is refused with a log line: the two would keep
    // each other alive.
    void addSubItem(MenuItem* item);
    void setSubItems(const Vector<MenuItem*>& items);
    const Vector<MenuItem*>& getSubItems() const { return _subItems; }
    unsigned int getSelectedIndex() const { return _selectedIndex; }
    // An index beyond the sub-items is refused with a log line.
    void setSelectedIndex(unsigned int index);
    // Null when the shown index has no sub-item.
    MenuItem* getSelectedItem() const;

    void activate() override;
    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

protected:
    void doCleanup() override;
    int tallestPart(const Node* node) const override;
    unsigned int _selectedIndex = 0;
    WeakHandle<MenuItem> _selectedItem; // a child, which scripts can remove and free
    Vector<MenuItem*> _subItems;
    bool _cleaningUp = false; // a sub-item that holds the toggle cleans it up again
};

} // namespace ge
