// The recursive step of the reader: one node record with its animated
// properties, properties and children, its outlet and custom properties, and
// the nested documents that placeholders name.

#include "engine/editor-support/builder/BuilderAnimationManager.h"
#include "engine/editor-support/builder/BuilderFile.h"
#include "engine/editor-support/builder/BuilderReader.h"
#include "engine/editor-support/builder/NodeLoader.h"
#include "engine/editor-support/builder/NodeLoaderLibrary.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/FileUtils.h"
#include "engine/scene/Node.h"

#include <algorithm>

namespace ge::builder {

// Reads one record strictly in stream order and calls itself for the children, so a parent is
// built before its children and finished after them. Null ends the whole read: each caller up the
// recursion returns null too, because the position in the data is no longer known.
Node* BuilderReader::readNodeTree(Node* parent)
{
    if (!_load) {
        fail("a node tree read outside a load");
        return nullptr;
    }
    const std::string file = getDocumentFile();
    // Lives until this call returns, so it spans the recursion into the children.
    LoadBudget::Level level(*_load->budget, file);
    if (!level) {
        fail("nodes nested too deep");
        return nullptr;
    }
    if (!_load->budget->takeNodes(1, file)) {
        fail("more nodes than one load may build");
        return nullptr;
    }
    const std::string className = readTableString();
    const std::string controllerName = _scriptControlled ? readTableString() : std::string();
    // The member name is in the record only when the target is not 0. Reading it regardless would
    // shift every field after it.
    const int memberTarget = readVarInt(false);
    const std::string memberName = memberTarget != 0 ? readTableString() : std::string();
    if (_failed)
        return nullptr;

    NodeLoader* loader = _library ? _library->findLoader(className) : nullptr;
    if (!loader) {
        // The record's length is unknown: nothing after it can be read.
        log("no corresponding node loader for %s", className.c_str());
        fail("a node class without a loader");
        return nullptr;
    }
    // The loader is used again after the children have been read, so it is held for the whole
    // call.
    KeepAlive keepLoader(loader);
    Node* node = loader->buildNode(parent, this);
    if (!node) {
        fail("a loader that made no node");
        return nullptr;
    }
    // The first node built becomes the document's root. This must come before its animated
    // properties are registered, because the manager holds the nodes it lists except the root.
    if (!_animationManager->getRootNode()) {
        _animationManager->setRootNode(node);
        if (_scriptControlled)
            _animationManager->setDocumentControllerName(controllerName);
    }

    // The set belongs to this record alone. The reader points at it while the animated and plain
    // properties are read, and the pointer is cleared before the children are read, as each child
    // brings its own set.
    std::set<std::string> animatedProperties;
    _animatedProperties = &animatedProperties;
    const bool animationsRead = readAnimatedProperties(node);
    if (animationsRead)
        loader->readProperties(node, parent, this);
    _animatedProperties = nullptr;
    if (_failed)
        return nullptr;

    // The swap comes before the outlet, the custom properties and the children, so all of these go
    // to the nested root and not to the placeholder.
    bool fromPlaceholder = false;
    if (Node* embedded = takeEmbeddedNode(node)) {
        node = embedded;
        fromPlaceholder = true;
    }
    if (memberTarget != 0)
        bindOutlet(node, memberTarget, memberName);
    offerCustomProperties(node, loader);

    const auto childCount = static_cast<std::uint32_t>(readVarInt(false));
    // A child record is three bytes at least (class, target, counts).
    if (!fits(childCount, 3))
        return nullptr;
    for (std::uint32_t i = 0; i < childCount; ++i) {
        Node* child = readNodeTree(node);
        if (!child)
            return nullptr;
        node->addChild(child);
    }

    // A nested root was built by another reader, and the loader here is the placeholder's, so it
    // is not announced with it. For other nodes, a node that is itself a listener is told in place
    // of the reader's listener, with its children already added.
    if (!fromPlaceholder) {
        if (auto* listener = dynamic_cast<NodeLoaderListener*>(node))
            listener->nodeLoaded(node, loader);
        else if (_listener)
            _listener->nodeLoaded(node, loader);
    }
    return node;
}

// Fills a map from sequence id to property name to keyframes and passes it to the manager only
// once everything has been read, so a failed read registers nothing. The caller must have set
// _animatedProperties, which collects the names over all sequences.
bool BuilderReader::readAnimatedProperties(Node* node)
{
    const auto sequenceCount = static_cast<std::uint32_t>(readVarInt(false));
    if (!fits(sequenceCount, 2))
        return false;
    BuilderAnimationManager::SequenceMap sequences;
    for (std::uint32_t s = 0; s < sequenceCount; ++s) {
        const int sequenceId = readVarInt(false);
        const auto propertyCount = static_cast<std::uint32_t>(readVarInt(false));
        if (!fits(propertyCount, 3))
            return false;
        BuilderAnimationManager::PropertyMap properties;
        for (std::uint32_t p = 0; p < propertyCount; ++p) {
            const std::string name = readTableString();
            const int type = readVarInt(false);
            const auto keyframeCount = static_cast<std::uint32_t>(readVarInt(false));
            if (_failed || !fits(keyframeCount, 2))
                return false;
            // Checked before the cast to the enum: 0 to 27 pass, while 28, the value of Count, is
            // refused.
            if (type < 0 || type >= static_cast<int>(PropertyValueType::Count)) {
                fail("an animated property of unknown type");
                return false;
            }
            BuilderSequenceProperty* property = BuilderSequenceProperty::create();
            property->setName(name.c_str());
            property->setType(type);
            _animatedProperties->insert(name);
            for (std::uint32_t k = 0; k < keyframeCount && !_failed; ++k)
                property->getKeyframes().pushBack(readKeyframeRecord(static_cast<PropertyValueType>(type)));
            properties.insert(name, property);
        }
        // When a sequence id occurs twice in one record, the later properties replace the earlier
        // ones.
        sequences[sequenceId] = std::move(properties);
    }
    if (_failed)
        return false;
    if (!sequences.empty())
        _animationManager->setSequencesForNode(node, sequences);
    return true;
}

// Gives null for an ordinary node. For a filled placeholder, the nested root takes over its
// position, rotation, scale and tag, overwriting what its own document set.
Node* BuilderReader::takeEmbeddedNode(Node* placeholder)
{
    auto* file = dynamic_cast<BuilderFile*>(placeholder);
    Node* embedded = file ? file->getEmbeddedNode() : nullptr;
    if (!embedded)
        return nullptr; // an unreadable nested document leaves the empty placeholder
    KeepAlive keep(embedded);
    embedded->setPosition(file->getPosition());
    embedded->setRotation(file->getRotation());
    embedded->setScaleX(file->getScaleX());
    embedded->setScaleY(file->getScaleY());
    embedded->setTag(file->getTag());
    embedded->setVisible(true);
    // The root first: a root is never held by its own player.
    if (_animationManager->getRootNode() == file)
        _animationManager->setRootNode(embedded);
    // Keyframes that this document put on the placeholder now drive the nested root.
    _animationManager->moveAnimationsFromNode(file, embedded);
    // The placeholder is gone after this record: the nested root keeps the
    // reference the placeholder held until it lands in the tree.
    embedded->retain();
    file->setEmbeddedNode(nullptr);
    embedded->autorelease();
    return embedded;
}

// Script-controlled documents only record the name and the node, pushed as a pair so that equal
// indexes belong together. Other documents bind at once, on the root for target 1 or the owner for
// target 2; another target binds nothing.
void BuilderReader::bindOutlet(Node* node, int target, const std::string& name)
{
    if (_scriptControlled) {
        if (target == static_cast<int>(BindingTarget::DocumentRoot)) {
            _animationManager->addDocumentOutletName(name);
            _animationManager->addDocumentOutletNode(node);
        } else {
            addOwnerOutletName(name);
            addOwnerOutletNode(node);
        }
        return;
    }
    Ref* object = target == 1 ? static_cast<Ref*>(_animationManager->getRootNode()) : target == 2 ? _owner : nullptr;
    if (!object)
        return;
    // The object's own assigner is asked first, and the reader's assigner only when there is none
    // or it declines.
    auto* assigner = dynamic_cast<BuilderMemberVariableAssigner*>(object);
    if (assigner && assigner->assignMemberVariable(object, name.c_str(), node))
        return;
    if (_memberVariableAssigner)
        _memberVariableAssigner->assignMemberVariable(object, name.c_str(), node);
}

void BuilderReader::offerCustomProperties(Node* node, NodeLoader* loader)
{
    ValueMap& custom = loader->customProperties();
    auto* assigner = dynamic_cast<BuilderMemberVariableAssigner*>(node);
    if (custom.empty() || _scriptControlled || !assigner)
        return;
    // Offered in name order, so the calls do not depend on hashing.
    std::vector<std::string> names;
    names.reserve(custom.size());
    for (const auto& entry : custom)
        names.push_back(entry.first);
    std::sort(names.begin(), names.end());
    // The loader's map is held by reference, so a copy keeps the values steady while the assigners
    // run.
    const ValueMap values = custom;
    for (const std::string& name : names) {
        const Value& value = values.at(name);
        if (!assigner->assignCustomProperty(node, name.c_str(), value) && _memberVariableAssigner)
            _memberVariableAssigner->assignCustomProperty(node, name.c_str(), value);
    }
}

// Loads the named document with a reader and an animation manager of its own, but on the same load
// state. A null result leaves the placeholder empty.
Node* BuilderReader::readNestedDocument(Node* placeholderParent, const std::string& fileName)
{
    const std::string name = documentFile(stripExtension(fileName) + ".gebi");
    if (name.empty())
        return nullptr;
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(name);
    // Full paths are compared, so two spellings of one file match. The new path joins only the
    // nested reader's chain: A inside B inside A is stopped, while A may place B twice side by
    // side.
    if (std::find(_documentChain.begin(), _documentChain.end(), fullPath) != _documentChain.end()) {
        log("BuilderReader: %s includes itself; the nested document is skipped", name.c_str());
        return nullptr;
    }
    if (!_load || !_load->budget->admitEmbedding(_documentChain.size() + 1, fullPath))
        return nullptr;
    if (_load->nestedDocumentsLeft <= 0) {
        log("BuilderReader: too many nested documents in one load; %s is skipped", name.c_str());
        return nullptr;
    }
    // Never given back here, so it counts placements over the whole load and not depth: with 1
    // left, the next placement is read and the one after it is skipped.
    --_load->nestedDocumentsLeft;

    auto* reader = new BuilderReader(this);
    reader->autorelease();
    reader->_documentChain.push_back(fullPath);
    BuilderAnimationManager* manager = reader->getAnimationManager();
    manager->setRootContainerSize(placeholderParent ? placeholderParent->getContentSize()
                                                    : _animationManager->getRootContainerSize());
    // Read within the load's budget: a document placed many times counts
    // for every placement.
    reader->_data = std::make_shared<Data>(files->getDataFromFile(fullPath));
    reader->_bytes = reader->_data->getBytes();
    reader->_size = reader->_bytes ? reader->_data->getSize() : 0;
    if (_load->budget->spent()) {
        log("BuilderReader: the load has no budget left; %s is skipped", name.c_str());
        return nullptr;
    }
    reader->_currentByte = 0;
    reader->_currentBit = 0;
    // Set before reading, because outlets that target the owner are bound while the nodes are
    // read.
    assignRetained(reader->_owner, _owner);
    manager->setOwner(_owner);

    Node* root = reader->readDocument(false, _load);
    if (!root)
        return nullptr;
    // Only -1 means no automatic start; 0 is an ordinary sequence id.
    if (manager->getAutoPlaySequenceId() != -1)
        manager->runAnimationsForSequenceIdTweenDuration(manager->getAutoPlaySequenceId(), 0);
    // Without an owner, the nested lists move up one document at a time. Names, nodes and events
    // are appended together to keep their indexes matched: after 2 outlets here, 3 nested ones
    // take indexes 2 to 4.
    if (_scriptControlled && reader->_scriptControlled && !_owner) {
        _ownerCallbackNames.insert(_ownerCallbackNames.end(), reader->_ownerCallbackNames.begin(),
                                   reader->_ownerCallbackNames.end());
        _ownerCallbackNodes.pushBack(reader->_ownerCallbackNodes);
        _ownerCallbackControlEvents.insert(_ownerCallbackControlEvents.end(),
                                           reader->_ownerCallbackControlEvents.begin(),
                                           reader->_ownerCallbackControlEvents.end());
        _ownerOutletNames.insert(_ownerOutletNames.end(), reader->_ownerOutletNames.begin(),
                                 reader->_ownerOutletNames.end());
        _ownerOutletNodes.pushBack(reader->_ownerOutletNodes);
    }
    return root;
}

} // namespace ge::builder
