#pragma once
// A fixed grid of equally sized character cells in one image.
#include "engine/foundation/Retained.h"
#include "engine/text/Font.h"

#include <string>

namespace ge {

class Texture2D;

class FontCharMap : public Font {
public:
    // From a char-map description (property list); autoreleased or null.
    static FontCharMap* create(const std::string& plistFile);
    static FontCharMap* create(const std::string& imageFile, int itemWidth, int itemHeight, int startChar);
    static FontCharMap* create(Texture2D* texture, int itemWidth, int itemHeight, int startChar);

    FontAtlas* createAtlas() override;
    std::vector<int> kerningForText(const std::u16string&) const override { return {}; }

private:
    FontCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startChar);

    // Retained: the texture cache may let it go before the atlas takes it as a page.
    Retained<Texture2D> _texture;
    int _firstChar;
    int _cellWidth;
    int _cellHeight;
};

} // namespace ge
