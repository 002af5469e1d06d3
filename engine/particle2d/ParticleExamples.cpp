/*
 * Configures a quad particle system as one of several ready-made effects from a constant table.
 * The preset value selects a row, and the row's values go into the system through its setters,
 * together with a position taken from the current window size. The particle count must be fixed
 * before a preset is applied, because most emission rates are derived from it. The effects share
 * one generated texture that is looked up in the texture cache first, so its pixels are computed
 * again only when the cache no longer holds it.
 */
#include "engine/particle2d/ParticleExamples.h"

#include "engine/foundation/Director.h"
#include "engine/platform/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ge {

namespace {

// Where a preset puts its node, from the window size in points.
enum class Place {
    CENTRE,
    FIRE,
    SMOKE,
    SNOW,
    RAIN
};

// Rows are filled by position, not by field name, so a new or moved field means editing every row
// at the same place. Two neighbouring floats swapped by mistake still compile.
struct PresetRow {
    int count;
    float duration;
    float rateDivisor; // EmissionRate = TotalParticles / divisor; 0: a fixed rate
    float fixedRate;
    Place place;
    // False leaves the variance the system already has; posVar in the row is then ignored.
    bool setsPosVar;
    Vec2 posVar; // for SNOW and RAIN the x is w / 2 (set below)
    float life, lifeVar;
    float angle, angleVar;
    float speed, speedVar;
    Vec2 gravity;
    float radial, radialVar;
    // False means the two tangential values below are not applied and the system keeps its own.
    bool setsTangential;
    float tangential, tangentialVar;
    float startSize, startSizeVar;
    Color4F start, startVar, end, endVar;
    bool additive;
};

// As a variance this makes every particle take exactly the base colour. It must stay above the
// table, since objects in one source file are initialised in order of definition and the rows copy
// it.
const Color4F kNone(0, 0, 0, 0);

// One row per preset, in the order of ParticlePreset.
const PresetRow kPresets[] = {
    {250,
     -1,
     3,
     0,
     Place::FIRE,
     true,
     Vec2(40, 20),
     3,
     0.25f,
     90,
     10,
     60,
     20,
     Vec2(0, 0),
     0,
     0,
     false,
     0,
     0,
     54,
     10,
     Color4F(0.76f, 0.25f, 0.12f, 1),
     kNone,
     Color4F(0, 0, 0, 1),
     kNone,
     true},
    {1500,
     -1,
     3.5f,
     0,
     Place::CENTRE,
     false,
     Vec2(),
     3.5f,
     1,
     90,
     20,
     180,
     50,
     Vec2(0, -90),
     0,
     0,
     false,
     0,
     0,
     8,
     2,
     Color4F(0.5f, 0.5f, 0.5f, 1),
     Color4F(0.5f, 0.5f, 0.5f, 0.1f),
     Color4F(0.1f, 0.1f, 0.1f, 0.2f),
     Color4F(0.1f, 0.1f, 0.1f, 0.2f),
     false},
    {350,
     -1,
     1,
     0,
     Place::CENTRE,
     true,
     Vec2(0, 0),
     1,
     0.5f,
     90,
     360,
     20,
     5,
     Vec2(0, 0),
     0,
     0,
     false,
     0,
     0,
     30,
     10,
     Color4F(0.76f, 0.25f, 0.12f, 1),
     kNone,
     Color4F(0, 0, 0, 1),
     kNone,
     true},
    {200,
     -1,
     4,
     0,
     Place::CENTRE,
     true,
     Vec2(0, 0),
     4,
     1,
     90,
     360,
     60,
     10,
     Vec2(0, 0),
     -80,
     0,
     true,
     80,
     0,
     37,
     10,
     Color4F(0.12f, 0.25f, 0.76f, 1),
     kNone,
     Color4F(0, 0, 0, 1),
     kNone,
     true},
    {250,
     -1,
     4,
     0,
     Place::CENTRE,
     true,
     Vec2(0, 0),
     4,
     1,
     90,
     360,
     80,
     10,
     Vec2(0, 0),
     -60,
     0,
     true,
     15,
     0,
     30,
     10,
     Color4F(0.5f, 0.5f, 0.5f, 1),
     Color4F(0.5f, 0.5f, 0.5f, 0.5f),
     Color4F(0, 0, 0, 1),
     kNone,
     true},
    {150,
     -1,
     2,
     0,
     Place::CENTRE,
     true,
     Vec2(0, 0),
     2,
     1,
     90,
     360,
     15,
     5,
     Vec2(-200, 200),
     0,
     0,
     true,
     0,
     0,
     60,
     10,
     Color4F(0.2f, 0.4f, 0.7f, 1),
     Color4F(0, 0, 0.2f, 0.1f),
     Color4F(0, 0, 0, 1),
     kNone,
     true},
    {500,
     -1,
     12,
     0,
     Place::CENTRE,
     true,
     Vec2(0, 0),
     12,
     0,
     90,
     0,
     150,
     0,
     Vec2(0, 0),
     -380,
     0,
     true,
     45,
     0,
     20,
     0,
     Color4F(0.5f, 0.5f, 0.5f, 1),
     Color4F(0.5f, 0.5f, 0.5f, 0),
     Color4F(0.5f, 0.5f, 0.5f, 1),
     Color4F(0.5f, 0.5f, 0.5f, 0),
     false},
    {700,
     0.1f,
     0.1f,
     0,
     Place::CENTRE,
     true,
     Vec2(0, 0),
     5,
     2,
     90,
     360,
     70,
     40,
     Vec2(0, 0),
     0,
     0,
     true,
     0,
     0,
     15,
     10,
     Color4F(0.7f, 0.1f, 0.2f, 1),
     Color4F(0.5f, 0.5f, 0.5f, 0),
     Color4F(0.5f, 0.5f, 0.5f, 0),
     Color4F(0.5f, 0.5f, 0.5f, 0),
     false},
    {200,
     -1,
     4,
     0,
     Place::SMOKE,
     true,
     Vec2(20, 0),
     4,
     1,
     90,
     5,
     25,
     10,
     Vec2(0, 0),
     0,
     0,
     false,
     0,
     0,
     60,
     10,
     Color4F(0.8f, 0.8f, 0.8f, 1),
     Color4F(0.02f, 0.02f, 0.02f, 0),
     Color4F(0, 0, 0, 1),
     kNone,
     false},
    {700,         -1,
     0,           10,
     Place::SNOW, true,
     Vec2(0, 0),  45,
     15,          -90,
     5,           5,
     1,           Vec2(0, -1),
     0,           1,
     true,        0,
     1,           10,
     5,           Color4F(1, 1, 1, 1),
     kNone,       Color4F(1, 1, 1, 0),
     kNone,       false},
    {1000,        -1,
     0,           20,
     Place::RAIN, true,
     Vec2(0, 0),  4.5f,
     0,           -90,
     5,           130,
     30,          Vec2(10, -10),
     0,           1,
     true,        0,
     1,           4,
     2,           Color4F(0.7f, 0.8f, 1, 1),
     kNone,       Color4F(0.7f, 0.8f, 1, 0.5f),
     kNone,       false},
};

// The enum value is the row index, so a preset inserted in the enum needs its row inserted at the
// same position. The value must be one of the enumerators.
const PresetRow& rowOf(ParticlePreset preset)
{
    return kPresets[static_cast<int>(preset)];
}

} // namespace

int defaultParticleCount(ParticlePreset preset)
{
    return rowOf(preset).count;
}

// Returns null when there is no texture cache or the image cannot be built, so callers must test
// the result. The caller gets a plain pointer and has to retain it to keep it.
Texture2D* particleSpotTexture()
{
    Director* director = Director::getInstance();
    TextureCache* cache = director->getTextureCache();
    if (!cache)
        return nullptr;
    const char* key = "/__firePngData";
    if (Texture2D* texture = cache->getTextureForKey(key))
        return texture;
    // White everywhere; alpha 255 at the centre, falling linearly to 0 at 15
    // pixels from it (and so 0 along the border).
    constexpr int size = 32;
    // Filling everything with 255 makes the colour white at once, so the loop has to write only
    // the fourth byte of each pixel.
    std::vector<unsigned char> pixels(size * size * 4, 255);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Distance is measured from the pixel's middle to the image's middle at 16, 16. Pixel
            // 15, 15 is 0.707 away and gets alpha 242; the corner pixel is 21.9 away, where the
            // formula goes negative and the clamp gives 0.
            const float d = std::hypot(x + 0.5f - size / 2.0f, y + 0.5f - size / 2.0f);
            const float alpha = std::clamp(1.0f - d / 15.0f, 0.0f, 1.0f);
            pixels[(y * size + x) * 4 + 3] = static_cast<unsigned char>(alpha * 255);
        }
    }
    auto* image = new Image();
    Texture2D* texture = nullptr;
    if (image->initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), size, size, 8))
        texture = cache->addImage(image, key);
    // Runs whether or not the image could be initialised, giving up the reference that came from
    // new.
    image->release();
    return texture;
}

// Call this after initWithTotalParticles, which resets the emitter mode and blending set here.
bool applyParticlePreset(ParticleSystemQuad& system, ParticlePreset preset)
{
    const PresetRow& row = rowOf(preset);
    if (preset == ParticlePreset::SUN)
        system.setBlendAdditive(true); // the sun chooses its blending before its texture
    // This is the system's real count, not the row's default. A fire made with 100 particles
    // therefore emits 100 / 3, about 33 a second, instead of 250 / 3, about 83.
    const float total = static_cast<float>(system.getTotalParticles());
    system.setDuration(row.duration);
    system.setEmitterMode(ParticleSystem::Mode::GRAVITY);
    system.setGravity(row.gravity);
    system.setSpeed(row.speed);
    system.setSpeedVar(row.speedVar);
    system.setRadialAccel(row.radial);
    system.setRadialAccelVar(row.radialVar);
    if (row.setsTangential) {
        system.setTangentialAccel(row.tangential);
        system.setTangentialAccelVar(row.tangentialVar);
    }
    system.setAngle(row.angle);
    system.setAngleVar(row.angleVar);
    const Size win = Director::getInstance()->getWinSize();
    switch (row.place) {
    case Place::CENTRE: system.setPosition(win.width / 2, win.height / 2); break;
    case Place::FIRE: system.setPosition(win.width / 2, 60); break;
    case Place::SMOKE: system.setPosition(win.width / 2, 0); break;
    case Place::SNOW: system.setPosition(win.width / 2, win.height + 10); break;
    case Place::RAIN: system.setPosition(win.width / 2, win.height); break;
    }
    // Random draws lie between -1 and 1, so half the window width on either side of the centre
    // spreads the particles over the full width, all starting at one height.
    if (row.place == Place::SNOW || row.place == Place::RAIN)
        system.setPosVar(Vec2(win.width / 2, 0));
    else if (row.setsPosVar)
        system.setPosVar(row.posVar);
    system.setLife(row.life);
    system.setLifeVar(row.lifeVar);
    system.setStartSize(row.startSize);
    system.setStartSizeVar(row.startSizeVar);
    // This marker makes addParticles give a size rate of 0, so a particle keeps the size it was
    // born with.
    system.setEndSize(ParticleSystem::START_SIZE_EQUAL_TO_END_SIZE);
    // The explosion gets 700 / 0.1 = 7000 particles a second for 0.1 seconds, which is its whole
    // stock in one burst. Snow has divisor 0 and stays at 10 a second whatever its count.
    system.setEmissionRate(row.rateDivisor > 0 ? total / row.rateDivisor : row.fixedRate);
    system.setStartColor(row.start);
    system.setStartColorVar(row.startVar);
    system.setEndColor(row.end);
    system.setEndColorVar(row.endVar);
    // A missing texture does not stop the preset; the remaining settings still apply.
    if (Texture2D* texture = particleSpotTexture())
        system.setTexture(texture);
    // For a row that is not additive the blend pair depends on whether the texture has
    // premultiplied alpha, so this has to follow setTexture.
    if (preset != ParticlePreset::SUN)
        system.setBlendAdditive(row.additive);
    return true;
}

} // namespace ge
