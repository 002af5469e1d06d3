#pragma once
// The version readers of the older widget layouts: each builds the widget
// tree of one file. Files before version 250 name old classes and carry the
// properties per kind (0250); later ones are read through the widget
// readers found by class name (0300), in JSON or binary JSON.
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Ref.h"

#include <rapidjson/fwd.h>

#include <memory>
#include <string>

namespace ge::ui {
class Widget;
}

namespace ge::studio {

class StudioBinLoader;
struct stExpBinNode;
class WidgetReaderProtocol;

class WidgetPropertiesReader : public Ref {
public:
    virtual ui::Widget* createWidgetFromJson(const rapidjson::Value& document, const std::string& filePath,
                                             const std::string& fileName);
    virtual ui::Widget* widgetFromJsonValue(const rapidjson::Value& data) = 0;
    virtual ui::Widget* createWidgetFromBinaryTree(StudioBinLoader* loader, stExpBinNode* root,
                                                   const std::string& fileName) = 0;

protected:
    // Builds one widget entry within the load's budget: a level of nesting
    // and a node (a binary tree can point back into itself); null, with a
    // log line, past it.
    template <class F>
    ui::Widget* withinBudget(F&& build)
    {
        LoadBudget::Level level(*_budget, _fileName);
        if (!level || !_budget->takeNodes(1, _fileName))
            return nullptr;
        return build();
    }

    std::string _filePath;
    std::string _fileName;
    // The load this file is read in (a scene's, a layout's), or its own.
    std::shared_ptr<LoadBudget> _budget = LoadBudget::currentOrOwn();
};

class WidgetPropertiesReader0250 : public WidgetPropertiesReader {
public:
    ui::Widget* widgetFromJsonValue(const rapidjson::Value& data) override;
    // Files this old have no binary road.
    ui::Widget* createWidgetFromBinaryTree(StudioBinLoader*, stExpBinNode*, const std::string&) override
    {
        return nullptr;
    }

private:
    ui::Widget* buildWidget(const rapidjson::Value& data);
};

class WidgetPropertiesReader0300 : public WidgetPropertiesReader {
public:
    ui::Widget* widgetFromJsonValue(const rapidjson::Value& data) override;
    ui::Widget* createWidgetFromBinaryTree(StudioBinLoader* loader, stExpBinNode* root,
                                           const std::string& fileName) override;
    ui::Widget* widgetFromBinaryNode(StudioBinLoader* loader, stExpBinNode* node);

private:
    ui::Widget* buildJsonWidget(const rapidjson::Value& data);
    ui::Widget* buildBinaryWidget(StudioBinLoader* loader, stExpBinNode* node);
};

// Adds a built child the way its parent takes children: a page, a list item,
// a layout child, or a child moved by the parent's anchor.
void addLayoutChild(ui::Widget* parent, ui::Widget* child);

} // namespace ge::studio
