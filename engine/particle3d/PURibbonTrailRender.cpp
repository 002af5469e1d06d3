/*
 * Ties particles to ribbon chains through records kept in the particles' visualData. prepare
 * builds the trail and a record with its own node per chain; render lends free records to active
 * particles, moves their nodes and draws; updateRender lets the trail follow those nodes. An
 * expired particle's node leaves the trail, but the particle keeps its record until unprepare
 * takes it back.
 */
#include "engine/particle3d/PURibbonTrailRender.h"

#include "engine/particle3d/PUEmitter.h"
#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/particle3d/PUUtil.h"
#include "engine/scene/Node.h"

namespace ge {

// Repeated calls with the same value do nothing. When no chain is free, added stays false and the
// next visible call tries again.
void PURibbonTrailVisualData::setVisible(bool visible)
{
    if (visible && !added) {
        added = trail->addNode(node);
    } else if (!visible && added) {
        trail->removeNode(node);
        added = false;
    }
}

PURibbonTrailRender* PURibbonTrailRender::create(const std::string& texFile)
{
    PURibbonTrailRender* render = puAutoreleased(new PURibbonTrailRender());
    render->_texFile = texFile;
    return render;
}

// The system's particles may still hold pointers to this renderer's records, so a renderer with a
// system tears down first.
PURibbonTrailRender::~PURibbonTrailRender()
{
    if (_particleSystem)
        unprepare();
}

// The flag makes prepare use this length in place of the system's default height.
void PURibbonTrailRender::setTrailLength(float length)
{
    _trailLength = length;
    _setLength = true;
}

void PURibbonTrailRender::setTrailWidth(float width)
{
    _trailWidth = width;
    _setWidth = true;
}

void PURibbonTrailRender::prepare()
{
    auto* system = static_cast<PUParticleSystem3D*>(_particleSystem);
    if (!system || _trail)
        return;
    system->addListener(this);
    _quota = system->getParticleQuota();
    if (!_childNode && system->getParent()) {
        // The trail nodes hang under the system's parent, not the system itself. The extra
        // reference keeps the node valid until unprepare, even if it is detached before.
        _childNode = Node::create();
        _childNode->retain();
        system->getParent()->addChild(_childNode);
    }
    if (!_childNode)
        return;
    _trail = std::make_unique<PURibbonTrail>("RibbonTrail", _texFile, 20, 1, true, true);
    _trail->setNumberOfChains(_quota);
    _trail->setMaxElementsPerChain(_maxChainElements);
    // A scale of 2 and no explicit length, with a default height of 50, gives 100, which 10
    // elements split into lengths of 10.
    _trail->setTrailLength(_rendererScale.y * (_setLength ? _trailLength : system->getDefaultHeight()));
    _trail->setUseVertexColours(_useVertexColours);
    _quota = _trail->getNumberOfChains(); // capped to the chain's vertex range
    const float width = _rendererScale.x * (_setWidth ? _trailWidth : system->getDefaultWidth());
    // Colour and width belong to chain i, not to the node made beside it: addNode picks the chain
    // later, when a particle is first drawn.
    for (std::size_t i = 0; i < _quota; ++i) {
        Node* node = Node::create();
        _childNode->addChild(node);
        auto* data = new PURibbonTrailVisualData(node, _trail.get());
        // The first list owns the record; the second holds those no particle has taken yet.
        _allVisualData.push_back(data);
        _visualData.push_back(data);
        if (_randomInitialColour) {
            const float r = puUnitRandom(), g = puUnitRandom(), b = puUnitRandom();
            _trail->setInitialColour(i, Vec4(r, g, b, 1.0f));
        } else {
            _trail->setInitialColour(i, _initialColour);
        }
        _trail->setColourChange(i, _colourChange);
        _trail->setInitialWidth(i, width);
    }
    // No parent node for the trail: it keeps the particles' world positions,
    // which the particle program draws as they are.
    _trail->setDepthTest(_depthTest);
    _trail->setDepthWrite(_depthWrite);
}

// Undoes prepare and may be called twice, since it returns once the trail is gone. Afterwards
// prepare can build everything anew.
void PURibbonTrailRender::unprepare()
{
    auto* system = static_cast<PUParticleSystem3D*>(_particleSystem);
    if (!system || !_trail || !_childNode)
        return;
    system->removeListener(this);
    // Particles drop their records before the records go.
    auto forget = [this](const ParticlePool& pool) {
        // Inactive particles count too, as an expired one still holds its record. Comparing with
        // the own records leaves visual data from elsewhere alone.
        for (const auto* list : {&pool.getActiveDataList(), &pool.getUnActiveDataList()})
            for (Particle3D* particle : *list) {
                auto* p = static_cast<PUParticle3D*>(particle);
                for (PURibbonTrailVisualData* data : _allVisualData)
                    if (p->visualData == data)
                        p->visualData = nullptr;
            }
    };
    forget(system->getParticlePool());
    for (const auto& entry : system->getEmittedEmitterParticlePool())
        forget(entry.second);
    for (const auto& entry : system->getEmittedSystemParticlePool())
        forget(entry.second);
    // The trail tracks nodes by raw pointer, so it goes before the records and their nodes.
    _trail.reset();
    for (PURibbonTrailVisualData* data : _allVisualData)
        data->release();
    _allVisualData.clear();
    _visualData.clear();
    _childNode->removeAllChildren();
    if (_childNode->getParent())
        _childNode->removeFromParent();
    _childNode->release();
    _childNode = nullptr;
}

// Taking the node off the trail clears its ribbon; the record stays with the particle, so the
// ribbon starts afresh when the particle is used again.
void PURibbonTrailRender::particleExpired(PUParticleSystem3D* particleSystem, PUParticle3D* particle)
{
    if (particle->visualData)
        static_cast<PURibbonTrailVisualData*>(particle->visualData)->setVisible(false);
}

void PURibbonTrailRender::updateRender(PUParticle3D* particle, float deltaTime, bool firstParticle)
{
    // Once a frame: the system calls this for every particle.
    if (_trail && firstParticle)
        _trail->update(deltaTime);
}

// Records are lent on first sight and there are as many as chains, so active particles beyond that
// number draw no ribbon. Emitted emitters and systems draw on the same stock.
void PURibbonTrailRender::render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem)
{
    auto* system = static_cast<PUParticleSystem3D*>(_particleSystem);
    if (!_isVisible || !_trail || !system)
        return;
    bool any = false;
    auto walk = [this, &any](const ParticlePool& pool) {
        for (Particle3D* data : pool.getActiveDataList()) {
            any = true;
            auto* particle = static_cast<PUParticle3D*>(data);
            if (!particle->visualData && !_visualData.empty()) {
                particle->visualData = _visualData.back();
                _visualData.pop_back();
            }
            auto* visual = static_cast<PURibbonTrailVisualData*>(particle->visualData);
            if (!visual)
                continue;
            // Position before visibility: addNode starts the chain at the node, and a stale
            // position would draw a streak from the last place.
            visual->node->setPosition3D(particle->position);
            visual->setVisible(true);
            // The width goes to the chain the trail gave this particle's node.
            if (particle->particleType == PUParticle3D::VISUAL && particle->ownDimensions && visual->added)
                _trail->setInitialWidth(_trail->getChainIndexForNode(visual->node), particle->width);
        }
    };
    walk(system->getParticlePool());
    for (const auto& entry : system->getEmittedEmitterParticlePool())
        walk(entry.second);
    for (const auto& entry : system->getEmittedSystemParticlePool())
        walk(entry.second);
    if (any)
        _trail->render(renderer, transform, particleSystem, this);
}

void PURibbonTrailRender::notifyRescaled(const Vec3& scale)
{
    PURender::notifyRescaled(scale);
    if (!_trail)
        return;
    _trail->setTrailLength(scale.y * _trailLength);
    // Widths set here reach elements added from now on; those already laid keep theirs.
    for (std::size_t i = 0; i < _trail->getNumberOfChains(); ++i)
        _trail->setInitialWidth(i, scale.x * _trailWidth);
}

PURender* PURibbonTrailRender::clone()
{
    // The texture goes through create because copyAttributesTo leaves it out.
    PURibbonTrailRender* render = create(_texFile);
    copyAttributesTo(render);
    return render;
}

// Copies configuration only: trail, records and nodes stay behind, and the copy makes its own in
// prepare.
void PURibbonTrailRender::copyAttributesTo(PURibbonTrailRender* render)
{
    PURender::copyAttributesTo(render);
    render->_useVertexColours = _useVertexColours;
    render->_maxChainElements = _maxChainElements;
    render->setTrailLength(_trailLength);
    render->setTrailWidth(_trailWidth);
    render->_randomInitialColour = _randomInitialColour;
    render->_initialColour = _initialColour;
    render->_colourChange = _colourChange;
}

// Long and short names lead to the same setter; length and width have the long one alone. The
// shared depth rows come in from baseProperties.
const PUPropertyTable& PURibbonTrailRender::propertyTable() const
{
    using R = PURibbonTrailRender;
    static const PUPropertyTable table(
        baseProperties(),
        {
            puRow<R, &R::setUseVertexColours, &R::isUseVertexColours>("ribbontrail_vertex_colours"),
            puRow<R, &R::setUseVertexColours, &R::isUseVertexColours>("use_vertex_colours"),
            puRow<R, &R::setMaxChainElements, &R::getMaxChainElements>("ribbontrail_max_elements"),
            puRow<R, &R::setMaxChainElements, &R::getMaxChainElements>("max_elements"),
            puRow<R, &R::setTrailLength, &R::getTrailLength>("ribbontrail_length"),
            puRow<R, &R::setTrailWidth, &R::getTrailWidth>("ribbontrail_width"),
            puRow<R, &R::setRandomInitialColour, &R::isRandomInitialColour>("ribbontrail_random_initial_colour"),
            puRow<R, &R::setRandomInitialColour, &R::isRandomInitialColour>("random_initial_colour"),
            puRow<R, &R::setInitialColour, &R::getInitialColour>("ribbontrail_initial_colour"),
            puRow<R, &R::setInitialColour, &R::getInitialColour>("initial_colour"),
            puRow<R, &R::setColourChange, &R::getColourChange>("ribbontrail_colour_change"),
            puRow<R, &R::setColourChange, &R::getColourChange>("colour_change"),
        });
    return table;
}

} // namespace ge
