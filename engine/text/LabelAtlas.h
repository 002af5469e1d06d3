#pragma once
// A one-line string drawn from a character-map image: one fixed-size cell
// per byte, cells in code order from a first character.
#include "engine/scene/AtlasNode.h"
#include "engine/text/Label.h"

#include <string>

namespace ge {

class LabelAtlas : public AtlasNode, public LabelProtocol {
public:
    // Without a texture it shows nothing and ignores strings until initialised.
    static LabelAtlas* create();
    static LabelAtlas* create(const std::string& string, const std::string& charMapFile, int itemWidth, int itemHeight,
                              int startCharMap);
    static LabelAtlas* create(const std::string& string, const std::string& fntFile);

    bool initWithString(const std::string& string, const std::string& charMapFile, int itemWidth, int itemHeight,
                        int startCharMap);
    bool initWithString(const std::string& string, Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    bool initWithString(const std::string& string, const std::string& fntFile);

    void setString(const std::string& label) override;
    const std::string& getString() const override { return _string; }
    void updateAtlasValues() override;
    std::string getDescription() const override;

protected:
    LabelAtlas() = default;
    void updateColor() override;

    std::string _string;
    int _mapStartChar = 0;
};

} // namespace ge
