// Built-in 3D materials, mesh textures and the light rules, on the headless
// GL view: what a mesh draws with, read back as pixels where it shows.
#include "engine/3d/Mesh.h"
#include "engine/3d/Sprite3D.h"
#include "engine/3d/Sprite3DCache.h"
#include "engine/3d/Sprite3DMaterial.h"
#include "engine/foundation/Director.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Material.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Light.h"
#include "tests/engine/3d/ModelFixtures.h"
#include "tests/engine/scene/SceneGLFixture.h"

#include <cmath>

using namespace ge;
using namespace model_fixtures;

namespace {

class MeshMaterialTest : public SceneGLFixture {
protected:
    void SetUp() override
    {
        SceneGLFixture::SetUp();
        if (IsSkipped())
            return;
        dir = freshFolder("material");
        writeSolidPng(dir + "cube.png", 255, 0, 0);
        writeSolidPng(dir + "strip.png", 0, 255, 0);
        writeFile(dir + "cube.c3b", cubeC3b());
        writeFile(dir + "strip.c3b", stripC3b());
    }

    Sprite3D* add(const std::string& file, float scale, const Vec3& at)
    {
        Sprite3D* sprite = Sprite3D::create(dir + file);
        if (sprite) {
            sprite->setScale(scale);
            sprite->setPosition3D(at);
            scene->addChild(sprite);
        }
        return sprite;
    }

    static const char* programOf(Material* material)
    {
        GLProgram* program = material->getTechnique()->getPasses().at(0)->getGLProgramState()->getGLProgram();
        for (const char* key :
             {"Shader3DPosition", "Shader3DPositionTexture", "Shader3DSkinPositionTexture", "Shader3DPositionNormal",
              "Shader3DPositionNormalTexture", "Shader3DSkinPositionNormalTexture"})
            if (GLProgramCache::getInstance()->getGLProgram(key) == program)
                return key;
        return "other";
    }

    std::string dir;
};

} // namespace

TEST_F(MeshMaterialTest, BuiltInMaterialsAreClonesOfTheRightPrototype)
{
    using Type = Sprite3DMaterial::MaterialType;
    Sprite3DMaterial* lit = Sprite3DMaterial::createBuiltInMaterial(Type::LIT_TEXTURED, false);
    Sprite3DMaterial* again = Sprite3DMaterial::createBuiltInMaterial(Type::LIT_TEXTURED, false);
    ASSERT_NE(lit, nullptr);
    EXPECT_NE(lit, again);
    EXPECT_STREQ(programOf(lit), "Shader3DPositionNormalTexture");
    EXPECT_STREQ(programOf(Sprite3DMaterial::createBuiltInMaterial(Type::LIT_TEXTURED, true)),
                 "Shader3DSkinPositionNormalTexture");
    // Untextured layouts draw unskinned even with bone weights.
    Sprite3DMaterial* untextured = Sprite3DMaterial::createBuiltInMaterial(Type::UNTEXTURED, true);
    EXPECT_STREQ(programOf(untextured), "Shader3DPosition");
    EXPECT_EQ(untextured->getMaterialType(), Type::UNTEXTURED);
    EXPECT_EQ(Sprite3DMaterial::createBuiltInMaterial(static_cast<Type>(2), false), nullptr);
    // A clone's passes hang under the clone's own technique; its state is its own.
    Technique* technique = lit->getTechnique();
    ASSERT_NE(technique, nullptr);
    EXPECT_EQ(technique->getParent(), lit);
    EXPECT_EQ(technique->getPasses().at(0)->getParent(), technique);
    EXPECT_NE(technique->getPasses().at(0)->getGLProgramState(),
              again->getTechnique()->getPasses().at(0)->getGLProgramState());
    // Texture coordinates, normals, tangents and binormals without light: plain textured.
    EXPECT_EQ(Sprite3DMaterial::typeForLayout(true, false, true), Type::TEXTURED);
    EXPECT_EQ(Sprite3DMaterial::typeForLayout(true, true, true), Type::LIT_NORMAL_MAPPED);
}

TEST_F(MeshMaterialTest, TexturesSurviveMaterialChanges)
{
    Sprite3D* cube = add("cube.c3b", 24, Vec3(32, 32, 0));
    ASSERT_NE(cube, nullptr);
    Mesh* mesh = cube->getMesh();
    Texture2D* red = mesh->getTexture();
    ASSERT_NE(red, nullptr);
    // A new material shows the texture set before.
    mesh->setMaterial(Sprite3DMaterial::createBuiltInMaterial(Sprite3DMaterial::MaterialType::TEXTURED, false));
    EXPECT_EQ(mesh->getMaterial()->getTechnique()->getPasses().at(0)->getTexture(), red);
    frame();
    EXPECT_RGB(pixel(32, 32), 255, 0, 0);
    // No texture: one transparent pixel stands in, cached once for every mesh.
    mesh->setTexture(static_cast<Texture2D*>(nullptr));
    Texture2D* dummy = mesh->getTexture();
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(Director::getInstance()->getTextureCache()->getTextureForKey("/dummyTexture"), dummy);
    Sprite3D* other = add("cube.c3b", 8, Vec3(8, 8, 0));
    other->getMesh()->setTexture(static_cast<Texture2D*>(nullptr));
    EXPECT_EQ(other->getMesh()->getTexture(), dummy);
    // The same blend function again still reaches the state block.
    mesh->getMaterial()->getStateBlock()->setBlendFunc(1, 0);
    mesh->setBlendFunc(mesh->getBlendFunc());
    EXPECT_EQ(mesh->getMaterial()->getStateBlock()->getBlendSrc(), 0x0302u);
}

TEST_F(MeshMaterialTest, LightRules)
{
    Sprite3D* cube = add("cube.c3b", 24, Vec3(32, 32, 0));
    ASSERT_NE(cube, nullptr);
    // Culling switched off stays off when lights change the materials.
    cube->setCullFaceEnabled(false);
    // Two directional lights, room for one: only the first reaches the shader.
    DirectionLight* oblique = DirectionLight::create(Vec3(std::sqrt(3.0f), 0, -1), Color3B(255, 255, 255));
    DirectionLight* straight = DirectionLight::create(Vec3(0, 0, -1), Color3B(255, 255, 255));
    scene->addChild(oblique);
    scene->addChild(straight);
    frame();
    EXPECT_TRUE(rgbIs(pixel(32, 32), 128, 0, 0, 6));
    EXPECT_FALSE(cube->getMesh()->getMaterial()->getStateBlock()->getCullFace());
    // A disabled light takes no part.
    oblique->setEnabled(false);
    frame();
    EXPECT_RGB(pixel(32, 32), 255, 0, 0);
    oblique->removeFromParent();
    straight->removeFromParent();

    // A mesh without normals: only ambient light counts, as a tint of its colour.
    cube->removeFromParent();
    Sprite3D* strip = add("strip.c3b", 16, Vec3(32, 8, 0));
    ASSERT_NE(strip, nullptr);
    frame();
    EXPECT_RGB(pixel(32, 20), 0, 255, 0);
    scene->addChild(AmbientLight::create(Color3B(255, 128, 0)));
    frame();
    EXPECT_TRUE(rgbIs(pixel(32, 20), 0, 128, 0, 3));
}

TEST_F(MeshMaterialTest, MaterialsSetFromOutsideAreKeptThroughLightChanges)
{
    Sprite3D* cube = add("cube.c3b", 24, Vec3(32, 32, 0));
    ASSERT_NE(cube, nullptr);
    Material* chosen = Sprite3DMaterial::createBuiltInMaterial(Sprite3DMaterial::MaterialType::UNTEXTURED, false);
    cube->setMaterial(chosen);
    EXPECT_EQ(cube->getMaterial(0), chosen);
    DirectionLight* light = DirectionLight::create(Vec3(0, 0, -1), Color3B(255, 255, 255));
    scene->addChild(light);
    frame();
    EXPECT_EQ(cube->getMaterial(0), chosen);
    // A program state set on a sprite is replaced at the next change of lighting.
    cube->removeFromParent();
    cube = add("cube.c3b", 24, Vec3(32, 32, 0));
    frame();
    cube->setGLProgramState(
        GLProgramState::create(GLProgramCache::getInstance()->getGLProgram("Shader3DPositionTexture")));
    Material* wrapped = cube->getMaterial(0);
    light->removeFromParent();
    frame();
    scene->addChild(DirectionLight::create(Vec3(0, 0, -1), Color3B(255, 255, 255)));
    frame();
    EXPECT_NE(cube->getMaterial(0), wrapped);
    EXPECT_STREQ(programOf(cube->getMaterial(0)), "Shader3DPositionNormalTexture");
}

TEST_F(MeshMaterialTest, CullingAndTransparency)
{
    Renderer* renderer = director->getRenderer();
    Sprite3D* far = add("cube.c3b", 8, Vec3(5000, 5000, 0));
    ASSERT_NE(far, nullptr);
    frame();
    EXPECT_EQ(renderer->getDrawnBatches(), 0);
    // With a child the sprite is never culled: its mesh is queued and drawn.
    far->addChild(Node::create());
    frame();
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    far->removeFromParent();

    // Forced into the 2D queue, an opaque mesh blends and is no 3D command.
    Sprite3D* cube = add("cube.c3b", 24, Vec3(32, 32, 0));
    cube->setForce2DQueue(true);
    frame();
    EXPECT_FALSE(cube->getMesh()->getMeshCommand().is3D());
    EXPECT_TRUE(cube->getMesh()->getMaterial()->getStateBlock()->getBlend());
    // A mesh marked transparent draws as such at full opacity.
    cube->setForce2DQueue(false);
    cube->getMesh()->setTransparent(true);
    frame();
    EXPECT_TRUE(cube->getMesh()->getMeshCommand().isTransparent());
    EXPECT_TRUE(cube->getMesh()->getMeshCommand().is3D());
}
