// UI widgets under the director on a headless 960 x 640 view: a list view of
// 1,000 items scrolled by one item per frame (ms per frame, draw calls per
// frame), the layout pass of a screen of 500 widgets in nested boxes (ms per
// pass, forced on every box), and a rich-text block of 2,000 characters of
// mixed markup read and laid out in a 600-point column (ms per block).
#include <benchmark/benchmark.h>

#include "benchmarks/SceneBench.h"

#include <chrono>
#include <string>
#include <vector>

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/widgets/LayoutBoxes.h"
#include "engine/widgets/LayoutParameter.h"
#include "engine/widgets/ListView.h"
#include "engine/widgets/RichText.h"

namespace {

using namespace ge;
using namespace ge::ui;
using Clock = std::chrono::steady_clock;

constexpr float kWidth = 960, kHeight = 640;
constexpr int kItems = 1000;
constexpr float kItemHeight = 40;

// Each item: a layout with a solid background and a child widget, as a row
// of a game's list would be.
Widget* listItem(int i)
{
    Layout* item = Layout::create();
    item->setContentSize(Size(400, kItemHeight));
    item->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    // The red channel wraps at 256, so row 36 gets 252 and row 37 gets 259 - 256 = 3; adjacent
    // rows never share a colour.
    item->setBackGroundColor(Color3B(static_cast<std::uint8_t>(i * 7), 80, 120));
    Layout* badge = Layout::create();
    badge->setContentSize(Size(30, 30));
    badge->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    badge->setPosition(Vec2(5, 5));
    // At (5, 5) the 30-point square sits inside the 40-point row with 5 points to spare above and
    // below.
    item->addChild(badge);
    return item;
}

void BM_ListViewScrolledOneItemPerFrame(benchmark::State& state)
{
    // A null director means there is nothing to draw with, so the run is reported as skipped
    // before a scene is built.
    Director* director = bench::startDirector("widgets");
    if (!director) {
        state.SkipWithError("no EGL display");
        return;
    }
    Scene* scene = Scene::create();
    ListView* list = ListView::create();
    list->setContentSize(Size(400, 600));
    list->setScrollBarEnabled(true);
    for (int i = 0; i < kItems; ++i)
        list->pushBackCustomItem(listItem(i));
    scene->addChild(list);
    director->replaceScene(scene);
    // One untimed frame puts the full list on screen first, so work done only on the first draw
    // stays out of the average.
    director->drawScene();

    std::int64_t frames = 0, drawCalls = 0;
    double ms = 0;
    int index = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        // The jump falls inside the timed span, so the figure covers moving the list as well as
        // drawing the frame that shows it.
        list->jumpToItem(index, Vec2(0, 1), Vec2(0, 1));
        director->setNextDeltaTimeZero(true);
        director->drawScene();
        ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // Read after the frame is drawn and after the clock has stopped, so the count belongs to
        // that frame and adds nothing to ms.
        drawCalls += director->getRenderer()->getDrawnBatches();
        ++frames;
        // A 600-point view holds 15 rows of 40 points, so the index stays within 0 to 984 and a
        // full view of rows remains below the one jumped to.
        index = (index + 1) % (kItems - 15);
    }
    state.counters["ms_per_frame"] = ms / static_cast<double>(frames);
    state.counters["draw_calls"] = static_cast<double>(drawCalls) / static_cast<double>(frames);
    bench::leaveScene(director);
}
// With 300 frames the list moves from item 0 to item 299, so the index does not reach its wrap at
// 985.
BENCHMARK(BM_ListViewScrolledOneItemPerFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

// 500 widgets: a vertical box of 25 horizontal boxes of 19 widgets each,
// plus a relative box of the remaining widgets placed against one another.
struct Screen {
    Scene* scene = nullptr;
    // Borrowed pointers in build order: the column, its 25 rows, then the relative box, 27 in all.
    // The struct retains none of them, so they may be used only while the scene tree is alive.
    std::vector<Layout*> boxes;
};

// Builds the tree bottom up, and records each box as it is made, because the timed pass visits
// only what is in the list. A box added here but not pushed there would not be forced.
Screen buildScreen()
{
    Screen screen;
    screen.scene = Scene::create();
    VBox* column = VBox::create(Size(kWidth, kHeight));
    screen.boxes.push_back(column);
    // Counts leaf widgets only, not boxes: the grid brings it to 25 * 19 = 475, and the relative
    // box is filled from there up to 500.
    int widgets = 0;
    for (int r = 0; r < 25; ++r) {
        HBox* row = HBox::create(Size(kWidth, 20));
        for (int c = 0; c < 19; ++c, ++widgets) {
            Widget* w = Widget::create();
            w->ignoreContentAdaptWithSize(false);
            // With margins of 2 on each side a widget takes 44 x 20 points, so 19 of them use 836
            // of the row's 960 and exactly its height of 20.
            w->setContentSize(Size(40, 16));
            auto* p = LinearLayoutParameter::create();
            p->setMargin(Margin(2, 2, 2, 2));
            p->setGravity(LinearLayoutParameter::LinearGravity::CENTER_VERTICAL);
            w->setLayoutParameter(p);
            row->addChild(w);
        }
        column->addChild(row);
        screen.boxes.push_back(row);
    }
    RelativeBox* relative = RelativeBox::create(Size(kWidth, 100));
    // The index restarts at 0 for the names while the widget count carries on from 475, which
    // gives 25 widgets, w0 to w24.
    for (int i = 0; widgets < 500; ++i, ++widgets) {
        Widget* w = Widget::create();
        w->ignoreContentAdaptWithSize(false);
        w->setContentSize(Size(20, 20));
        relative->addChild(w);
        // The cast is unchecked and no parameter is set in this loop, so it relies on the relative
        // box having supplied one. That is why the widget is added to the box first.
        auto* p = static_cast<RelativeLayoutParameter*>(w->getLayoutParameter());
        p->setRelativeName("w" + std::to_string(i));
        // The first widget has no predecessor and is anchored to the box's corner. The others form
        // a chain, w7 being placed to the right of w6, so each position depends on the one before
        // and the names must stay unique.
        if (i == 0) {
            p->setAlign(RelativeLayoutParameter::RelativeAlign::PARENT_TOP_LEFT);
        } else {
            p->setAlign(RelativeLayoutParameter::RelativeAlign::LOCATION_RIGHT_OF_TOPALIGN);
            p->setRelativeToWidgetName("w" + std::to_string(i - 1));
        }
    }
    column->addChild(relative);
    screen.boxes.push_back(relative);
    screen.scene->addChild(column);
    return screen;
}

void BM_LayoutPassOf500Widgets(benchmark::State& state)
{
    Director* director = bench::startDirector("widgets");
    if (!director) {
        state.SkipWithError("no EGL display");
        return;
    }
    Screen screen = buildScreen();
    director->replaceScene(screen.scene);
    director->drawScene();
    double ms = 0;
    std::int64_t passes = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        // Forcing each box makes every pass do the same work, although nothing has changed since
        // the last one.
        for (Layout* box : screen.boxes)
            box->forceDoLayout();
        ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        ++passes;
    }
    state.counters["ms_per_pass"] = ms / static_cast<double>(passes);
    bench::leaveScene(director);
}
// No iteration count is fixed, so the library chooses it and may call the function more than once;
// the totals are locals and start afresh with each call.
BENCHMARK(BM_LayoutPassOf500Widgets)->Unit(benchmark::kMillisecond);

// Chat-like markup: runs of plain, bold, italic, underlined, coloured and
// linked words with a line break now and then, until the text (without the
// tags) holds 2,000 characters.
std::string mixedMarkup(int characters)
{
    // This table and the next are read with the same index, so their entries must stay paired, and
    // a new style also needs the 7 in the style calculation raised.
    static const char* const open[] = {
        "",     "<b>", "<i>", "<u>", "<font color=\"#ffcc00\" size=\"18\">", "<a href=\"http://example.com/item\">",
        "<del>"};
    static const char* const close[] = {"", "</b>", "</i>", "</u>", "</font>", "</a>", "</del>"};
    static const char* const words[] = {"sword ", "of the ", "northern ", "keep ", "gains ", "+12 ", "attack! "};
    std::string xml;
    int count = 0;
    for (int i = 0; count < characters; ++i) {
        const int style = i % 7;
        std::string run;
        // Takes three neighbouring words, wrapping round the table: run 0 is "sword of the
        // northern " with 22 characters, and run 5 starts at "+12 " and wraps to "sword ".
        for (int w = 0; w < 3; ++w)
            run += words[(i + w) % 7];
        // Shortens only the last run, so that the total is exact: with 10 characters left, a run
        // of 22 keeps its first 10. The loop condition keeps the difference positive, so the cast
        // cannot wrap.
        run.resize(std::min<std::size_t>(run.size(), static_cast<std::size_t>(characters - count)));
        count += static_cast<int>(run.size());
        // The tags go on after the cut, so even a shortened run is closed properly, and they do
        // not count as characters.
        xml += open[style] + run + close[style];
        // Breaks follow runs 10, 21, 32 and so on; as 11 and 7 share no factor, they come after
        // different styles (3, 0, 4).
        if (i % 11 == 10)
            xml += "<br/>";
    }
    return xml;
}

void BM_RichTextMarkupOf2000CharactersLaidOut(benchmark::State& state)
{
    Director* director = bench::startDirector("widgets");
    if (!director) {
        state.SkipWithError("no EGL display");
        return;
    }
    const std::string xml = mixedMarkup(2000);
    Scene* scene = Scene::create();
    director->replaceScene(scene);
    director->drawScene();
    ValueMap defaults;
    defaults[RichText::KEY_FONT_FACE] = "DejaVu Sans";
    defaults[RichText::KEY_FONT_SIZE] = 16.0f;
    double ms = 0;
    std::int64_t blocks = 0;
    double renderers = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        RichText* rich = RichText::createWithXML(xml, defaults);
        if (!rich) {
            state.SkipWithError("the markup did not parse");
            return;
        }
        // The size has to be in place before the text is formatted, since the 600-point width is
        // what the lines are wrapped to.
        rich->ignoreContentAdaptWithSize(false);
        rich->setContentSize(Size(600, 400));
        rich->formatText();
        ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        renderers += static_cast<double>(rich->getProtectedChildren().size());
        ++blocks;
        // Drawn once under the director, untimed, then dropped.
        state.PauseTiming();
        scene->addChild(rich);
        director->drawScene();
        rich->removeFromParent();
        // Detaching the block drops the scene's hold on it; clearing the pool then releases what
        // this iteration left there, so that blocks do not pile up and their release stays
        // untimed.
        PoolManager::getInstance()->getCurrentPool()->clear();
        state.ResumeTiming();
    }
    state.counters["ms_per_block"] = ms / static_cast<double>(blocks);
    state.counters["labels"] = renderers / static_cast<double>(blocks);
    bench::leaveScene(director);
}
BENCHMARK(BM_RichTextMarkupOf2000CharactersLaidOut)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
