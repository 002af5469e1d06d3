// Laying out and drawing a 2,000-character label of mixed Latin and CJK text
// (TrueType, glyphs already in the atlas) on the headless GL surface, and the
// layout alone; ms per frame. And a label of 2,000,000 "a" laid out as the
// first label of its font (its one glyph rendered once) and again.
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Mat4.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/Renderer.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/Label.h"
#include "tests/support/GLTestContext.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace ge;

const char* kCJKFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// 2,000 characters: Latin words with an ideograph run every few words.
std::string mixedText(char variant)
{
    const char* ideographs[] = {"\xE4\xB8\xAD", "\xE6\x96\x87", "\xE5\xAD\x97", "\xE4\xBD\x93"};
    std::string text;
    int characters = 0;
    for (int word = 0; characters < 2000; ++word) {
        if (word % 4 == 3) {
            for (int i = 0; i < 4 && characters < 2000; ++i, ++characters)
                text += ideographs[(word + i) % 4];
        } else {
            for (int i = 0; i < 6 && characters < 2000; ++i, ++characters)
                text += static_cast<char>('a' + (word * 7 + i) % 26);
            text += variant;
            ++characters;
        }
    }
    return text;
}

Renderer* setUp()
{
    if (!test::useGLContext(256, 256))
        return nullptr;
    Configuration::getInstance()->gatherGPUInfo();
    RenderState::initialize();
    GL::invalidateStateCache();
    Director* director = Director::getInstance();
    Mat4 projection;
    Mat4::createOrthographicOffCenter(0, 256, 0, 256, -1024, 1024, &projection);
    director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, projection);
    Renderer* renderer = director->getRenderer();
    if (!renderer->isGLViewAttached())
        renderer->attachGLView();
    return renderer;
}

void BM_MixedLabel(benchmark::State& state, bool drawToo)
{
    Renderer* renderer = setUp();
    if (!renderer) {
        state.SkipWithError("no EGL display");
        return;
    }
    const std::string texts[2] = {mixedText(' '), mixedText('\n')};
    Label* label = Label::createWithTTF(texts[0], kCJKFont, 14, Size(250, 0));
    if (!label) {
        state.SkipWithError("no CJK font");
        return;
    }
    label->retain();
    label->getContentSize(); // renders every glyph once
    int frame = 0;
    for (auto _ : state) {
        label->setString(texts[++frame % 2]);
        if (drawToo) {
            label->visit(renderer, Mat4::IDENTITY, 1);
            renderer->render();
        } else {
            label->getContentSize();
        }
    }
    label->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

void BM_LongLabelOfOneLetter(benchmark::State& state, bool first)
{
    if (!setUp()) {
        state.SkipWithError("no EGL display");
        return;
    }
    const std::string text(2000000, 'a');
    // Keeps the font's atlas, with its "a", between the labels.
    Label* warm = first ? nullptr : Label::createWithTTF("a", kCJKFont, 14);
    if (warm)
        warm->retain();
    for (auto _ : state) {
        Label* label = Label::createWithTTF(text, kCJKFont, 14);
        if (!label) {
            state.SkipWithError("no CJK font");
            break;
        }
        label->getContentSize();
        state.PauseTiming();
        // The label and, on the first-label road, its atlas go.
        PoolManager::getInstance()->getCurrentPool()->clear();
        state.ResumeTiming();
    }
    if (warm)
        warm->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace

BENCHMARK_CAPTURE(BM_LongLabelOfOneLetter, first_label, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LongLabelOfOneLetter, glyph_in_the_atlas, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_MixedLabel, layout, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MixedLabel, layout_and_draw, true)->Unit(benchmark::kMillisecond);
