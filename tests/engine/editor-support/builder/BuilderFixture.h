#pragma once
// Reads documents made by the test writer through the process-wide loader
// library, and steps the director's actions as frames would.

#include "engine/actions/ActionManager.h"
#include "engine/editor-support/builder/BuilderAnimationManager.h"
#include "engine/editor-support/builder/BuilderReader.h"
#include "engine/editor-support/builder/NodeLoaderLibrary.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Data.h"
#include "engine/foundation/Director.h"
#include "engine/platform/Image.h"
#include "engine/scene/Node.h"
#include "tests/engine/editor-support/builder/BuilderDocumentWriter.h"
#include "tests/engine/scene/SceneGLFixture.h"
#include "tests/support/FuzzSeeds.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>
#include <string>

namespace ge {
// Sizes compared and printed in test expectations.
inline bool operator==(const Size& a, const Size& b)
{
    return a.width == b.width && a.height == b.height;
}
inline bool operator!=(const Size& a, const Size& b)
{
    return !(a == b);
}
inline void PrintTo(const Size& size, std::ostream* out)
{
    *out << size.width << " x " << size.height;
}
} // namespace ge

namespace ge::test::builder {

inline std::shared_ptr<Data> dataOf(const std::string& bytes)
{
    auto data = std::make_shared<Data>();
    data->copy(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<std::int64_t>(bytes.size()));
    return data;
}

// Writes a PNG of one colour; its path.
inline std::string writeImage(const std::string& path, Color4B color, int width = 4, int height = 4)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = color.r;
        pixels[i + 1] = color.g;
        pixels[i + 2] = color.b;
        pixels[i + 3] = color.a;
    }
    auto* image = new Image();
    image->initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), width, height, 8);
    image->saveToFile(path, false);
    image->release();
    return path;
}

// Documents are read on the running scene of the headless GL view (many
// node kinds need their shaders); a read root is added to the scene, so its
// actions run when step() advances the action manager.
class BuilderFixture : public SceneGLFixture {
protected:
    void SetUp() override
    {
        SceneGLFixture::SetUp();
        ge::builder::BuilderReader::setResolutionScale(1.0f);
    }
    void TearDown() override
    {
        ge::builder::BuilderReader::setResolutionScale(1.0f);
        if (_root) {
            _root->removeFromParent();
            _root->release();
            _root = nullptr;
        }
        if (_reader)
            _reader->release();
        _reader = nullptr;
        SceneGLFixture::TearDown();
    }

    // A fresh reader over the built-in loaders; kept until the test ends.
    ge::builder::BuilderReader* newReader(ge::builder::BuilderMemberVariableAssigner* assigner = nullptr,
                                          ge::builder::BuilderSelectorResolver* resolver = nullptr,
                                          ge::builder::NodeLoaderListener* listener = nullptr)
    {
        if (_reader)
            _reader->release();
        _reader =
            new ge::builder::BuilderReader(ge::builder::NodeLoaderLibrary::getInstance(), assigner, resolver, listener);
        return _reader;
    }
    ge::builder::BuilderReader* reader() { return _reader ? _reader : newReader(); }

    // Reads the bytes with the current reader (a new one when none); the
    // root is kept, entered (so its actions run) until the test ends.
    Node* readBytes(const std::string& bytes, Ref* owner = nullptr, Size parent = Size(480, 320))
    {
        keepAsFuzzSeed("builder", bytes);
        Node* root = reader()->loadFromData(dataOf(bytes), owner, parent);
        if (root) {
            root->retain();
            if (_root) {
                _root->removeFromParent();
                _root->release();
            }
            _root = root;
            scene->addChild(root);
        }
        return root;
    }
    Node* read(const Document& document, Ref* owner = nullptr, Size parent = Size(480, 320))
    {
        return readBytes(encode(document), owner, parent);
    }

    static void step(float seconds, float frame = 1.0f / 60)
    {
        ActionManager* actions = Director::getInstance()->getActionManager();
        // An action's first tick counts no time: take it for actions started
        // since the last step, so "seconds" is the time they advance.
        actions->update(0);
        for (float t = 0; t < seconds - 1e-4f; t += frame)
            actions->update(frame);
    }
    static ge::builder::BuilderAnimationManager* managerOf(Node* root)
    {
        return dynamic_cast<ge::builder::BuilderAnimationManager*>(root->getUserObject());
    }

    ge::builder::BuilderReader* _reader = nullptr;
    Node* _root = nullptr;
};

} // namespace ge::test::builder
