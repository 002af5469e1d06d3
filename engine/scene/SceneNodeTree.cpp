/*
 * Answers the event dispatcher's questions about the node tree: children, running state, camera
 * masks, drawing order and cameras. One static object registers itself with the dispatcher when
 * constructed and withdraws when destroyed. The drawing order and the camera walk both start from
 * the running scene and give false when there is none.
 */
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventNodeTree.h"
#include "engine/foundation/Vector.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#include <algorithm>
#include <unordered_map>

namespace ge {

namespace {

Scene* runningScene()
{
    Director* director = Director::getInstance();
    return director ? director->getRunningScene() : nullptr;
}

// The scene's answers to the event dispatcher, which sits below the nodes.
class SceneNodeTree : public EventNodeTree {
public:
    SceneNodeTree() { EventDispatcher::setNodeTree(this); }
    ~SceneNodeTree() override { EventDispatcher::setNodeTree(nullptr); }
    // Destroying a copy would clear the dispatcher's node tree while the first object is still in
    // use.
    SceneNodeTree(const SceneNodeTree&) = delete;
    SceneNodeTree& operator=(const SceneNodeTree&) = delete;

    void forEachChild(Node* node, const std::function<void(Node*)>& visit) const override
    {
        for (Node* child : node->getChildren())
            if (child)
                visit(child);
    }

    bool isRunning(const Node* node) const override { return node->isRunning(); }

    bool drawingOrder(const std::function<bool(Node*)>& wanted, std::vector<Node*>* order) const override
    {
        Scene* scene = runningScene();
        if (!scene)
            return false;
        // Nodes are grouped by global z, and the groups are appended in rising order. Within a
        // group, nodes keep the order in which collect met them: A (0), B (-1), C (0) come out as
        // B, A, C. What the caller already has in the list stays in front.
        std::unordered_map<float, std::vector<Node*>> byGlobalZ;
        collect(scene, wanted, byGlobalZ);
        std::vector<float> globalZOrders;
        globalZOrders.reserve(byGlobalZ.size());
        for (const auto& entry : byGlobalZ)
            globalZOrders.push_back(entry.first);
        std::sort(globalZOrders.begin(), globalZOrders.end());
        for (float globalZ : globalZOrders) {
            const std::vector<Node*>& nodes = byGlobalZ[globalZ];
            order->insert(order->end(), nodes.begin(), nodes.end());
        }
        return true;
    }

    bool forEachCamera(const std::function<bool(unsigned short cameraFlag)>& visit) const override
    {
        Scene* scene = runningScene();
        if (!scene)
            return false;
        // Held for the walk: callbacks may add, remove or destroy cameras.
        Vector<Camera*> cameras;
        for (Camera* camera : scene->getCameras())
            cameras.pushBack(camera);
        bool stopped = false;
        // Goes backwards, so the camera drawn last, on top, is asked first, and the first true
        // ends the walk. Visibility and running state are tested at each camera's turn, as an
        // earlier callback may have changed them.
        for (auto camera = cameras.rbegin(); camera != cameras.rend() && !stopped; ++camera) {
            if (!(*camera)->isVisible() || !(*camera)->isRunning())
                continue;
            Camera::setVisitingCamera(*camera);
            stopped = visit((*camera)->getCameraFlag());
        }
        Camera::setVisitingCamera(nullptr);
        return stopped;
    }

    unsigned short cameraMaskOf(const Node* node) const override { return node->getCameraMask(); }

private:
    // Drawing order: negative local z first, then the node itself, then the rest.
    static void collect(Node* node, const std::function<bool(Node*)>& wanted,
                        std::unordered_map<float, std::vector<Node*>>& byGlobalZ)
    {
        // Both loops rely on sorted children: the first stops at the first z that is not negative,
        // the second goes on from there. Children at -2, -1, 0 and 3 give -2, -1, the node, 0, 3.
        node->sortAllChildren();
        const auto& children = node->getChildren();
        std::size_t i = 0;
        for (; i < children.size(); ++i) {
            Node* child = children.at(i);
            if (!child || child->getLocalZOrder() >= 0)
                break;
            collect(child, wanted, byGlobalZ);
        }
        // An unwanted node is left out, but its children are still walked.
        if (wanted(node))
            byGlobalZ[node->getGlobalZOrder()].push_back(node);
        for (; i < children.size(); ++i) {
            Node* child = children.at(i);
            if (child)
                collect(child, wanted, byGlobalZ);
        }
    }
};

// Installed when the engine library loads, before any dispatcher sorts.
const SceneNodeTree s_sceneNodeTree;

} // namespace

} // namespace ge
