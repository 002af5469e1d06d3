/*
 * Builds a scene from a settings map: a board of moving tiles with a title above it. Both nodes
 * derive from TexturedQuads, whose draw submits one texture with a list of quads, so they differ
 * in how they fill that list. The title lays out its quad once, while the board moves its tiles
 * and rebuilds their quads on each update. A node left without a texture or quads draws nothing,
 * so a texture that could not be made does not stop the scene.
 */
#include "samples/client/SampleScene.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Geometry.h"
#include "engine/platform/FontDefinition.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TrianglesCommand.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace sample {

namespace {

ge::V3F_C4B_T2F_Quad makeQuad(const ge::Rect& r, const ge::Color4B& colour)
{
    ge::V3F_C4B_T2F_Quad q;
    const float x0 = r.origin.x, y0 = r.origin.y;
    const float x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    // The v coordinate is 1 at the bottom and 0 at the top, so the first row of the texture's data
    // appears at the upper edge.
    q.bl = {ge::Vec3(x0, y0, 0), colour, ge::Vec2(0, 1)};
    q.br = {ge::Vec3(x1, y0, 0), colour, ge::Vec2(1, 1)};
    q.tl = {ge::Vec3(x0, y1, 0), colour, ge::Vec2(0, 0)};
    q.tr = {ge::Vec3(x1, y1, 0), colour, ge::Vec2(1, 0)};
    return q;
}

// One textured quad drawn with the batched quad command.
class TexturedQuads : public ge::Node {
public:
    // The node holds its own reference, since the code that creates a texture releases it right
    // after this call. The destructor gives the reference up by assigning null.
    void setTexture(ge::Texture2D* texture) { ge::assignRetained(_texture, texture); }
    ~TexturedQuads() override { setTexture(nullptr); }

    void draw(ge::Renderer* renderer, const ge::Mat4& transform, std::uint32_t flags) override
    {
        if (!_texture || _quads.empty())
            return;
        auto* state = ge::GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP", _texture);
        if (!state)
            return;
        // The command receives a pointer into _quads and the renderer the address of _command.
        // Both are members, so they stay valid after draw returns.
        _command.init(getGlobalZOrder(), _texture, state, ge::BlendFunc::ALPHA_PREMULTIPLIED, _quads.data(),
                      static_cast<long>(_quads.size()), transform, flags);
        renderer->addCommand(&_command);
    }

protected:
    ge::Texture2D* _texture = nullptr;
    std::vector<ge::V3F_C4B_T2F_Quad> _quads;
    ge::QuadCommand _command;
};

// Tiles of one white texture, tinted, moving and bouncing off the edges.
class TileBoard : public TexturedQuads {
public:
    static TileBoard* create(int count, float size, const ge::Size& area)
    {
        auto* board = new TileBoard();
        board->init(count, size, area);
        board->autorelease();
        return board;
    }

    void onEnter() override
    {
        Node::onEnter();
        scheduleUpdate();
    }

    void update(float dt) override
    {
        // _tiles and _quads run in parallel: init appends to both, and quad i is always rebuilt
        // from tile i.
        for (size_t i = 0; i < _tiles.size(); ++i) {
            Tile& t = _tiles[i];
            t.position += t.velocity * dt;
            // A position is the tile's lower left corner, so the limit is the area less one tile:
            // 448 for a width of 480 and tiles of 32.
            bounce(t.position.x, t.velocity.x, _area.width - _size);
            bounce(t.position.y, t.velocity.y, _area.height - _size);
            _quads[i] = makeQuad(ge::Rect(t.position.x, t.position.y, _size, _size), t.colour);
        }
    }

private:
    struct Tile {
        ge::Vec2 position;
        ge::Vec2 velocity;
        ge::Color4B colour;
    };

    // Mirrors an overshoot back inside instead of clamping it, so no travel is lost at the edge.
    // With a limit of 448, p = 450 becomes 446 and p = -3 becomes 3, each with the velocity
    // reversed.
    static void bounce(float& p, float& v, float limit)
    {
        if (p < 0) {
            p = -p;
            v = -v;
        } else if (p > limit) {
            p = 2 * limit - p;
            v = -v;
        }
    }

    void init(int count, float size, const ge::Size& area)
    {
        _size = size;
        _area = area;
        // A fixed pattern, so every run draws the same frames.
        for (int i = 0; i < count; ++i) {
            // Successive headings lie about 137.5 degrees apart, which spreads them round the
            // circle for any number of tiles.
            const float a = static_cast<float>(i) * 2.399963f; // golden angle
            Tile t;
            // The remainder wraps the start back inside the area: in a width of 480 with size 32,
            // tile 5 starts at 485 - 448 = 37.
            t.position = ge::Vec2(std::fmod(97.0f * i, area.width - size), std::fmod(61.0f * i, area.height - size));
            // Speeds run from 80 to 150 units a second in 11 steps.
            t.velocity = ge::Vec2(std::cos(a), std::sin(a)) * (80.0f + 7.0f * (i % 11));
            // Each channel stays between 1 and 255, so the casts cannot wrap. The offsets are
            // thirds of a circle: tile 0, with angle 0, comes out as 255, 64, 64.
            t.colour = ge::Color4B(static_cast<std::uint8_t>(128 + 127 * std::cos(a)),
                                   static_cast<std::uint8_t>(128 + 127 * std::cos(a + 2.094f)),
                                   static_cast<std::uint8_t>(128 + 127 * std::cos(a + 4.189f)), 255);
            _tiles.push_back(t);
            _quads.push_back(makeQuad(ge::Rect(t.position.x, t.position.y, size, size), t.colour));
        }
        auto* white = new ge::Texture2D();
        // White texels leave the colour to the vertices, so one texture serves tiles of every
        // tint.
        const unsigned char pixels[2 * 2 * 4] = {255, 255, 255, 255, 255, 255, 255, 255,
                                                 255, 255, 255, 255, 255, 255, 255, 255};
        if (white->initWithData(pixels, sizeof pixels, ge::Texture2D::PixelFormat::RGBA8888, 2, 2, ge::Size(2, 2)))
            setTexture(white);
        white->release();
    }

    float _size = 0;
    ge::Size _area;
    std::vector<Tile> _tiles;
};

// The title: text rendered to a texture once, drawn as one quad.
class Title : public TexturedQuads {
public:
    static Title* create(const std::string& text, int fontSize, const ge::Size& area)
    {
        auto* title = new Title();
        ge::FontDefinition font;
        font._fontSize = fontSize;
        font._dimensions = ge::Size(area.width, 0);
        font._enableWrap = false;
        auto* texture = new ge::Texture2D();
        if (texture->initWithString(text.c_str(), font)) {
            title->setTexture(texture);
            const ge::Size s = texture->getContentSize();
            // Centred, with a gap of 16 above: in an area of 480 by 320, text of 200 by 40 sits at
            // x 140, y 264.
            const ge::Rect where((area.width - s.width) / 2, area.height - s.height - 16, s.width, s.height);
            title->_quads.push_back(makeQuad(where, ge::Color4B(255, 255, 255, 255)));
        }
        // Drops the reference that new gave; the title keeps its own when the text was rendered.
        texture->release();
        title->autorelease();
        return title;
    }
};

ge::Color4F colourFrom(const std::string& text)
{
    float r = 0, g = 0, b = 0;
    // Unless all three numbers are read, the result is opaque black, so a partly read colour is
    // not used.
    if (std::sscanf(text.c_str(), "{%f,%f,%f}", &r, &g, &b) != 3)
        return ge::Color4F(0, 0, 0, 1);
    return ge::Color4F(r, g, b, 1);
}

// The reference points into the map or at the shared null value, so it is good only while the map
// is unchanged.
const ge::Value& setting(const ge::ValueMap& settings, const char* key)
{
    auto it = settings.find(key);
    return it == settings.end() ? ge::Value::Null : it->second;
}

} // namespace

ge::Scene* createSampleScene(const ge::ValueMap& settings)
{
    ge::Director* director = ge::Director::getInstance();
    director->setClearColor(colourFrom(setting(settings, "clearColor").asString()));
    // Both nodes are laid out from this one reading and do not follow a later change of size.
    const ge::Size area = director->getWinSize();

    ge::Scene* scene = ge::Scene::create();
    const int tiles = setting(settings, "tiles").asInt();
    const float tileSize = setting(settings, "tileSize").asFloat();
    // Counts and sizes that are zero or negative fall back to the defaults, here 16 tiles of 32
    // units.
    scene->addChild(TileBoard::create(tiles > 0 ? tiles : 16, tileSize > 0 ? tileSize : 32, area));
    const int fontSize = setting(settings, "fontSize").asInt();
    // The z-order of 1 keeps the title in front of the tiles.
    scene->addChild(Title::create(setting(settings, "title").asString(), fontSize > 0 ? fontSize : 32, area), 1);
    return scene;
}

} // namespace sample
