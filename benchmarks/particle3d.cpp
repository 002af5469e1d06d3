// Compiling a 200-line particle script from text (lexer, parser, compiler)
// with a fresh compiler each time, so the cache never answers; ms per script.
#include "engine/particle3d/PUScriptCompiler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

std::size_t lineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// One technique block: properties, an emitter, an affector and a renderer.
std::string technique(int index)
{
    return "    technique t" + std::to_string(index) +
           "\n    {\n"
           "        visual_particle_quota 500\n        material fx/flare\n"
           "        default_particle_width 0.5\n        default_particle_height 0.5\n"
           "        emitter Box\n        {\n            emission_rate 40\n"
           "            time_to_live 1.5\n            direction 0 1 0\n"
           "            colour 1 0.5 0.25 1\n        }\n"
           "        affector Colour\n        {\n            time_colour 0 1 1 1 1\n"
           "            time_colour 1 0 0 0 0   /* fade out */\n        }\n"
           "        renderer Billboard\n        {\n            billboard_type oriented_self\n"
           "        }\n    }\n";
}

// Techniques, then comment lines up to exactly 200 lines.
std::string twoHundredLineScript()
{
    std::string text = "system bench\n{\n    scale 1 1 1\n";
    for (int index = 0; lineCount(text) + lineCount(technique(index)) < 200; ++index)
        text += technique(index);
    while (lineCount(text) < 199)
        text += "    // padding\n";
    return text + "}\n";
}

void BM_CompileParticleScript200Lines(benchmark::State& state)
{
    const std::string text = twoHundredLineScript();
    state.counters["lines"] = static_cast<double>(lineCount(text));
    for (auto _ : state) {
        ge::PUScriptCompiler compiler;
        bool first = false;
        benchmark::DoNotOptimize(compiler.compileText(text, "bench.pu", first));
    }
}
BENCHMARK(BM_CompileParticleScript200Lines)->Unit(benchmark::kMillisecond);

} // namespace
