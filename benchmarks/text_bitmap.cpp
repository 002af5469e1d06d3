// Text to bitmap through the host's FreeType renderer: a 200-character
// Chinese label wrapped into a fixed width, as a chat or notice label would be.
#include "engine/platform/Device.h"
#include "engine/platform/FontDefinition.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string cjkLabel(int characters)
{
    const std::string pool = "城池兵马粮草将军出征胜利联盟国家建筑科技训练防守攻击资源领地";
    const std::size_t glyphBytes = 3; // all in the basic plane, three UTF-8 bytes each
    std::string text;
    for (int i = 0; i < characters; ++i)
        text += pool.substr((static_cast<std::size_t>(i) % (pool.size() / glyphBytes)) * glyphBytes, glyphBytes);
    return text;
}

void BM_CjkLabel200(benchmark::State& state)
{
    const std::string text = cjkLabel(200);
    ge::FontDefinition def;
    def._fontName = "fonts/msyh.ttf";
    def._fontSize = static_cast<int>(state.range(0));
    def._dimensions = ge::Size(400, 0);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        int width = 0, height = 0;
        bool premultiplied = false;
        ge::Data data = ge::Device::getTextureDataForText(text.c_str(), def, ge::Device::TextAlign::TOP_LEFT, width,
                                                          height, premultiplied);
        bytes += data.getSize();
        benchmark::DoNotOptimize(data.getBytes());
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_CjkLabel200)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond);

} // namespace
