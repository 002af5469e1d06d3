#pragma once
// A running scene on a 64 x 64 GL view with one perspective camera (flag
// USER1) for the 3D content, and helpers that make textures and cube faces.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/platform/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Camera.h"
#include "tests/engine/scene/SceneGLFixture.h"

class Scene3DFixture : public SceneGLFixture {
protected:
    static constexpr unsigned short kMask3D = static_cast<unsigned short>(ge::Camera::CameraFlag::USER1);

    void SetUp() override
    {
        SceneGLFixture::SetUp();
        if (IsSkipped())
            return;
        char pattern[] = "/tmp/ge_scene3d_XXXXXX";
        dir = mkdtemp(pattern);
        camera = ge::Camera::createPerspective(60, 1, 1, 1000);
        camera->setCameraFlag(kMask3D);
        camera->setDepth(1); // after the default camera: what the tests read is from this pass
        camera->setPosition3D(ge::Vec3(0, 0, 100));
        camera->lookAt(ge::Vec3(0, 0, 0));
        scene->addChild(camera);
    }

    void TearDown() override
    {
        for (ge::Texture2D* texture : textures)
            texture->release();
        SceneGLFixture::TearDown();
        for (const std::string& file : files)
            std::remove(file.c_str());
        if (!dir.empty())
            rmdir(dir.c_str());
    }

    // Adds a node seen only by the 3D camera.
    template <class T>
    T* add3D(T* node, ge::Node* parent = nullptr)
    {
        (parent ? parent : static_cast<ge::Node*>(scene))->addChild(node);
        node->setCameraMask(kMask3D);
        return node;
    }

    ge::Texture2D* solidTexture(ge::Color4B color, int size = 2)
    {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(size) * size * 4);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = color.r;
            pixels[i + 1] = color.g;
            pixels[i + 2] = color.b;
            pixels[i + 3] = color.a;
        }
        auto* texture = new ge::Texture2D();
        EXPECT_TRUE(texture->initWithData(pixels.data(), static_cast<std::int64_t>(pixels.size()),
                                          ge::PixelFormat::RGBA8888, size, size, ge::Size(size, size)));
        textures.push_back(texture);
        return texture;
    }

    // Writes an RGBA image file whose pixel (x, y) is colour(x, y); returns its path.
    template <class Colour>
    std::string writeImage(const std::string& name, int width, int height, Colour colour)
    {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const ge::Color4B c = colour(x, y);
                unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
                p[3] = c.a;
            }
        const std::string path = dir + "/" + name;
        auto* image = new ge::Image();
        EXPECT_TRUE(image->initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), width, height, 8));
        EXPECT_TRUE(image->saveToFile(path, false));
        image->release();
        files.push_back(path);
        return path;
    }

    std::string writeSolid(const std::string& name, ge::Color4B color, int size = 4)
    {
        return writeImage(name, size, size, [color](int, int) { return color; });
    }

    // Six faces: +x red, -x green, +y blue, -y yellow, +z cyan, -z magenta.
    std::vector<std::string> cubeFaces()
    {
        const ge::Color4B colours[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                                        {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
        std::vector<std::string> faces;
        for (int i = 0; i < 6; ++i)
            faces.push_back(writeSolid("face" + std::to_string(i) + ".png", colours[i]));
        return faces;
    }

    ge::Camera* camera = nullptr;
    std::string dir;
    std::vector<std::string> files;
    std::vector<ge::Texture2D*> textures;
};
