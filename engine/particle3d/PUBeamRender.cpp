/*
 * Draws beams by lending each emitted visual particle a chain of one shared billboard chain
 * object. prepare builds the chains and a free list of visual data; the listener callbacks hand an
 * entry to a particle on emission and take it back on expiry. updateRender moves the inner points
 * of a beam, and render lays a spline through them and writes the result into the chain elements.
 * unprepare undoes all of this and must run while the particle pools still exist, since it clears
 * pointers held by particles.
 */
#include "engine/particle3d/PUBeamRender.h"

#include <algorithm>
#include <cstdlib>

#include "engine/particle3d/PUEmitter.h"
#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/particle3d/PUUtil.h"
#include "engine/particle3d/PUWordRow.h"

namespace ge {

void PUParticle3DBeamVisualData::setVisible(bool visible, float width)
{
    if (!chain)
        return;
    const std::size_t count = chain->getNumChainElements(chainIndex);
    for (std::size_t i = 0; i < count; ++i) {
        PUBillboardChain::Element element = chain->getChainElement(chainIndex, i);
        // Hiding only sets the width to zero. The elements stay in the chain, so the next particle
        // can reuse them by index.
        element.width = visible ? width : 0.0f;
        chain->updateChainElement(chainIndex, i, element);
    }
}

PUBeamRender* PUBeamRender::create(const std::string& texFile)
{
    PUBeamRender* render = puAutoreleased(new PUBeamRender());
    render->_texFile = texFile;
    return render;
}

PUBeamRender::~PUBeamRender()
{
    // The system still lists this object as a listener and its particles may hold visual data, so
    // both ties are cut before the members go.
    if (_particleSystem)
        unprepare();
}

float PUBeamRender::defaultWidth() const
{
    auto* system = static_cast<PUParticleSystem3D*>(_particleSystem);
    // Without a system the width is 0.
    return _rendererScale.x * (system ? system->getDefaultWidth() : 0.0f);
}

void PUBeamRender::setMaxChainElements(unsigned int count)
{
    // A band needs two ends, so 0 or 1 becomes 2.
    _maxChainElements = std::clamp(count, 2u, static_cast<unsigned int>(PUBillboardChain::kMaxVertexElements));
}

void PUBeamRender::setNumberOfSegments(unsigned int count)
{
    // The limit is the fixed size of the half and destinationHalf arrays, which are indexed up to
    // this count: 250 becomes 100. Zero is allowed and leaves a straight beam.
    _numberOfSegments = std::min<unsigned int>(count, PUParticle3DBeamVisualData::kMaxHalfPoints);
}

void PUBeamRender::setUseVertexColours(bool use)
{
    _useVertexColours = use;
    // Colours and texture coordinates are switched as opposites. Before prepare there is no chain
    // and the choice is only stored.
    if (_billboardChain) {
        _billboardChain->setUseVertexColours(use);
        _billboardChain->setUseTextureCoords(!use);
    }
}

void PUBeamRender::prepare()
{
    auto* system = static_cast<PUParticleSystem3D*>(_particleSystem);
    // An existing chain means prepare has already run; returning here keeps the listener from
    // being added twice.
    if (!system || _billboardChain)
        return;
    system->addListener(this);
    _quota = system->getParticleQuota();
    _billboardChain = std::make_unique<PUBillboardChain>("Beam", _texFile, 20, 1, true, true, true);
    _billboardChain->setDynamic(true);
    _billboardChain->setNumberOfChains(_quota);
    _billboardChain->setMaxElementsPerChain(_maxChainElements);
    // The chain may hold fewer elements than asked for. The loops below and in render use this
    // count as their bound, so it is read back.
    _maxChainElements = static_cast<unsigned int>(_billboardChain->getMaxElementsPerChain());
    _billboardChain->setTextureCoordDirection(static_cast<PUBillboardChain::TexCoordDirection>(_texCoordDirection));
    // Called again with the stored value because earlier calls had no chain to pass it to.
    setUseVertexColours(_useVertexColours);
    _billboardChain->setOtherTextureCoordRange(0.0f, 1.0f);
    _billboardChain->setDepthTest(_depthTest);
    _billboardChain->setDepthWrite(_depthWrite);
    // The chain may have capped its count to its vertex range.
    _quota = _billboardChain->getNumberOfChains();
    // Each chain is filled to its full element count now, because render later rewrites elements
    // by index instead of adding them.
    const float width = defaultWidth();
    for (std::size_t c = 0; c < _quota; ++c) {
        for (unsigned int e = 0; e < _maxChainElements; ++e)
            _billboardChain->addChainElement(
                c, PUBillboardChain::Element(Vec3(), width, 0.0f, Vec4(1, 1, 1, 1), Quaternion()));
        // Both lists get the same pointer. _allVisualData keeps the reference that unprepare
        // releases, while _visualData only tracks which entries are free.
        auto* data = new PUParticle3DBeamVisualData(c, _billboardChain.get());
        _allVisualData.push_back(data);
        _visualData.push_back(data);
    }
}

void PUBeamRender::unprepare()
{
    auto* system = static_cast<PUParticleSystem3D*>(_particleSystem);
    if (!system || !_billboardChain)
        return;
    // Unregistering comes first, so no emission or expiry callback arrives while the entries are
    // being taken apart.
    system->removeListener(this);
    // Particles still holding visual data must not keep pointers into it.
    for (const auto* list :
         {&system->getParticlePool().getActiveDataList(), &system->getParticlePool().getUnActiveDataList()})
        for (Particle3D* particle : *list) {
            auto* p = static_cast<PUParticle3D*>(particle);
            // Only pointers found in this renderer's own list are cleared; other visual data on a
            // particle is left alone. Both pools are searched, active and inactive.
            for (PUParticle3DBeamVisualData* data : _allVisualData)
                if (p->visualData == data)
                    p->visualData = nullptr;
        }
    // The entries go before the chain, since they hold a raw pointer to it.
    for (PUParticle3DBeamVisualData* data : _allVisualData)
        data->release();
    _allVisualData.clear();
    _visualData.clear();
    _billboardChain.reset();
}

void PUBeamRender::particleEmitted(PUParticleSystem3D* particleSystem, PUParticle3D* particle)
{
    // If the chain count was capped below the particle quota, the free list can run out. Such a
    // particle keeps null visual data, and updateRender and render skip it.
    if (particle->visualData || _visualData.empty() || particle->particleType != PUParticle3D::VISUAL)
        return;
    PUParticle3DBeamVisualData* data = _visualData.back();
    _visualData.pop_back();
    particle->visualData = data;
    // The width has to be restored, because the chain's previous user left it at zero on expiry.
    data->setVisible(true, defaultWidth());
}

void PUBeamRender::particleExpired(PUParticleSystem3D* particleSystem, PUParticle3D* particle)
{
    auto* data = static_cast<PUParticle3DBeamVisualData*>(particle->visualData);
    if (!data)
        return;
    // Hide the chain before the entry returns to the free list; otherwise the dead particle's beam
    // would stay on screen, as render no longer touches its elements.
    data->setVisible(false, 0.0f);
    _visualData.push_back(data);
    particle->visualData = nullptr;
}

void PUBeamRender::updateRender(PUParticle3D* particle, float deltaTime, bool firstParticle)
{
    auto* data = static_cast<PUParticle3DBeamVisualData*>(particle->visualData);
    auto* system = static_cast<PUParticleSystem3D*>(_particleSystem);
    if (!data || !system)
        return;
    // Despite its name this field counts down to the next choice of target points. With an
    // interval of 0.1 and frames of 0.016, a start at 0 drops to -0.016, refreshes at once and
    // goes on from 0.084.
    data->timeSinceLastUpdate -= deltaTime;
    if (data->timeSinceLastUpdate < 0.0f) {
        // Inner points are stored relative to the system's position, which render adds back, so a
        // beam follows a moving system between refreshes.
        const Vec3 end = particle->position - system->getDerivedPosition();
        for (unsigned int i = 0; i < _numberOfSegments; ++i) {
            const float r1 = 2.0f * puUnitRandom() - 1.0f;
            const float r2 = 2.0f * puUnitRandom() - 1.0f;
            const float r3 = 2.0f * puUnitRandom() - 1.0f;
            Vec3 p;
            // The cross product with a random vector is perpendicular to the beam, so the offset
            // pushes the point sideways, not along the line.
            Vec3::cross(end, Vec3(r1, r2, r3), &p);
            p.normalize();
            // Inner points are spaced evenly and leave out both ends: two segments sit at 1/3 and
            // 2/3, so an end of (9, 0, 0) gives x = 3 and x = 6.
            const Vec3 base = end * (static_cast<float>(i + 1) / static_cast<float>(_numberOfSegments + 1));
            data->destinationHalf[i] =
                base + Vec3(_rendererScale.x * _deviation * p.x, _deviation * _rendererScale.y * p.y,
                            _deviation * _rendererScale.z * p.z);
        }
        // Adding the interval instead of assigning it carries the overshoot into the next period.
        data->timeSinceLastUpdate += _updateInterval;
    }
    // This runs on each update, not only on a refresh. Jumping takes the target at once; otherwise
    // the point covers a deltaTime share of the remaining gap, 1.6 percent for a 0.016 frame.
    for (unsigned int i = 0; i < _numberOfSegments; ++i)
        data->half[i] =
            _jump ? data->destinationHalf[i] : data->half[i] + (data->destinationHalf[i] - data->half[i]) * deltaTime;
}

void PUBeamRender::render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem)
{
    auto* system = static_cast<PUParticleSystem3D*>(_particleSystem);
    if (!_isVisible || !_billboardChain || !system || particleSystem->getAliveParticleCount() <= 0)
        return;
    const Vec3 base = system->getDerivedPosition();
    for (Particle3D* data : system->getParticlePool().getActiveDataList()) {
        auto* particle = static_cast<PUParticle3D*>(data);
        auto* visual = static_cast<PUParticle3DBeamVisualData*>(particle->visualData);
        if (!visual)
            continue;
        // The control points run from the system's origin through the inner points to the
        // particle, so two segments give four points. The order of the calls is the order along
        // the beam.
        PUSimpleSpline spline;
        spline.addPoint(Vec3());
        for (unsigned int i = 0; i < _numberOfSegments; ++i)
            spline.addPoint(visual->half[i]);
        spline.addPoint(particle->position - base);
        for (unsigned int i = 0; i < _maxChainElements; ++i) {
            // Reading the element first keeps the fields not set here, among them the width given
            // on emission when the particle has no dimensions of its own.
            PUBillboardChain::Element element = _billboardChain->getChainElement(visual->chainIndex, i);
            if (particle->ownDimensions)
                element.width = _rendererScale.x * particle->width;
            // Back into world space: the particle program draws world positions.
            element.position = base + spline.interpolate(static_cast<float>(i) / static_cast<float>(_maxChainElements));
            element.colour = particle->color;
            _billboardChain->updateChainElement(visual->chainIndex, i, element);
        }
    }
    // One call draws the whole chain object, so it comes after the beams have been written.
    _billboardChain->render(renderer, transform, particleSystem, this);
}

PURender* PUBeamRender::clone()
{
    // The texture name goes through create because copyAttributesTo does not carry it. The copy
    // has no chain or visual data and needs its own prepare.
    PUBeamRender* render = create(_texFile);
    copyAttributesTo(render);
    return render;
}

void PUBeamRender::copyAttributesTo(PUBeamRender* render)
{
    PURender::copyAttributesTo(render);
    // Goes through the setter so that a target which already has a chain is switched as well.
    render->setUseVertexColours(_useVertexColours);
    render->_maxChainElements = _maxChainElements;
    render->_updateInterval = _updateInterval;
    render->_deviation = _deviation;
    render->_numberOfSegments = _numberOfSegments;
    render->_jump = _jump;
    render->_texCoordDirection = _texCoordDirection;
}

namespace {

// The direction of the texture along the beam.
constexpr PUWord<int> kTexCoordDirections[] = {
    {"tcd_u", PUBillboardChain::TCD_U},
    {"tcd_v", PUBillboardChain::TCD_V},
};

} // namespace

const PUPropertyTable& PUBeamRender::propertyTable() const
{
    using R = PUBeamRender;
    // Most settings have a short word and one starting with "beam_", both bound to the same
    // accessors. Values from a script therefore pass the same limits as direct calls, such as the
    // clamp on max_elements.
    static const PUPropertyTable table(
        baseProperties(), {
                              puRow<R, &R::setUseVertexColours, &R::isUseVertexColours>("use_vertex_colours"),
                              puRow<R, &R::setUseVertexColours, &R::isUseVertexColours>("beam_vertex_colours"),
                              puRow<R, &R::setMaxChainElements, &R::getMaxChainElements>("max_elements"),
                              puRow<R, &R::setMaxChainElements, &R::getMaxChainElements>("beam_max_elements"),
                              puRow<R, &R::setUpdateInterval, &R::getUpdateInterval>("update_interval"),
                              puRow<R, &R::setUpdateInterval, &R::getUpdateInterval>("beam_update_interval"),
                              puRow<R, &R::setDeviation, &R::getDeviation>("deviation"),
                              puRow<R, &R::setDeviation, &R::getDeviation>("beam_deviation"),
                              puRow<R, &R::setNumberOfSegments, &R::getNumberOfSegments>("number_of_segments"),
                              puRow<R, &R::setNumberOfSegments, &R::getNumberOfSegments>("beam_number_segments"),
                              puRow<R, &R::setJump, &R::isJump>("jump"),
                              puRow<R, &R::setJump, &R::isJump>("beam_jump_segments"),
                              puWordRow<R, kTexCoordDirections, &R::setTexCoordDirection, &R::getTexCoordDirection>(
                                  "beam_texcoord_direction"),
                          });
    return table;
}

} // namespace ge
