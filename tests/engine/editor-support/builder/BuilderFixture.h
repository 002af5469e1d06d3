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
#include "engine/scene/Node.h"
#include "tests/engine/editor-support/builder/BuilderDocumentWriter.h"
#include "tests/support/FuzzSeeds.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ge::test::builder {

inline std::shared_ptr<Data> dataOf(const std::string& bytes)
{
    auto data = std::make_shared<Data>();
    data->copy(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<std::int64_t>(bytes.size()));
    return data;
}

class BuilderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Director::getInstance();
        ge::builder::BuilderReader::setResolutionScale(1.0f);
    }
    void TearDown() override
    {
        ge::builder::BuilderReader::setResolutionScale(1.0f);
        if (_root) {
            _root->onExit();
            _root->release();
        }
        if (_reader)
            _reader->release();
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
                _root->onExit();
                _root->release();
            }
            _root = root;
            root->onEnter();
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
