#include "game/messages/JsonLayout.h"

#include "game/messages/RecordKind.h"
#include "game/net/CJsonSerialize.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace {

std::mutex s_mutex;
std::map<const RecordKind*, std::unique_ptr<JsonLayout>> s_layouts;

// Under s_mutex. A layout is stored before its records are laid out, so a
// record that holds its own kind refers to itself.
const JsonLayout& build(const CJsonSerialize& prototype, const RecordKind& kind)
{
    auto found = s_layouts.find(&kind);
    if (found != s_layouts.end())
        return *found->second;
    JsonLayout& layout = *(s_layouts[&kind] = std::make_unique<JsonLayout>());
    const std::vector<CJsonSerialize::Field>& fields = prototype.fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const CJsonSerialize::Field& field = fields[i];
        std::string key;
        appendJsonQuoted(key, field.name.data(), field.name.data() + field.name.size());
        key += ':';
        // The session value arrives as "uniqu"; it is a credential.
        layout.fields.push_back(
            {field.type, field.elementKind, nullptr, field.name, std::move(key), field.name == "uniqu"});
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const RecordKind* nested = kind.nested[i];
        if (!nested)
            continue;
        std::unique_ptr<CJsonSerialize> record(nested->make());
        layout.fields[i].nested = &build(*record, *nested);
    }
    // Members in byte order of their names, the later of two equal names kept.
    std::vector<std::size_t>& order = layout.textOrder;
    for (std::size_t i = 0; i < fields.size(); ++i)
        order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return fields[a].name < fields[b].name; });
    std::vector<std::size_t> kept;
    for (std::size_t k = 0; k < order.size(); ++k)
        if (k + 1 == order.size() || fields[order[k]].name != fields[order[k + 1]].name)
            kept.push_back(order[k]);
    order = std::move(kept);
    return layout;
}

} // namespace

const JsonLayout& JsonLayout::of(const CJsonSerialize& prototype, const RecordKind& kind)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return build(prototype, kind);
}
