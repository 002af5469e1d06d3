#pragma once

// Writes a wire body for any message or record by walking its registry: the
// sweep test feeds every class of the catalogue through the decoder with it,
// and the benchmark builds its frames with it.

#include "game/messages/RecordKind.h"
#include "game/net/CJsonSerialize.h"
#include "tests/game/messages/FrameBuilder.h"

#include <memory>
#include <set>

struct SampleShape {
    int topCount = 2; // elements of the message's own lists
    int nestedCount = 2; // elements of lists inside records
    bool present = true; // records present (presence byte 2) or absent (0)
    int absentEvery = 2; // every n-th element of a list of records is absent (0: none)
    std::set<const RecordKind*>* recordsSeen = nullptr;
};

inline void writeSampleBody(const CJsonSerialize& object, const RecordKind& kind, const SampleShape& shape,
                            FrameBuilder& out, int depth = 0)
{
    const auto& fields = object.fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        const CJsonSerialize::Field& field = fields[i];
        const RecordKind* nested = kind.nested[i];
        if (nested && shape.recordsSeen)
            shape.recordsSeen->insert(nested);
        switch (field.type) {
        case CJsonSerialize::kUInt8: out.u8(200); break;
        case CJsonSerialize::kInt16: out.i16(-2); break;
        case CJsonSerialize::kInt32: out.i32(-3 - depth); break;
        case CJsonSerialize::kInt64: out.i64(-4000000000LL - i); break;
        case CJsonSerialize::kString: out.str("sample"); break;
        case CJsonSerialize::kRecord:
            out.u8(shape.present ? 2 : 0);
            if (shape.present)
                writeSampleBody(*static_cast<const CJsonSerialize*>(field.address), *nested, shape, out, depth + 1);
            break;
        case CJsonSerialize::kVector: {
            const int count = shape.present ? (depth == 0 ? shape.topCount : shape.nestedCount) : 0;
            out.i16(count);
            for (int e = 0; e < count; ++e) {
                switch (field.elementKind) {
                case CJsonSerialize::kUInt8: out.u8(200); break;
                case CJsonSerialize::kInt16: out.i16(-2); break;
                case CJsonSerialize::kInt32: out.i32(e); break;
                case CJsonSerialize::kInt64: out.i64(e); break;
                case CJsonSerialize::kFloat32: out.i32(15000); break;
                case CJsonSerialize::kString: out.str("s"); break;
                case CJsonSerialize::kRecord: {
                    const bool absent = shape.absentEvery > 0 && e % shape.absentEvery == shape.absentEvery - 1;
                    out.u8(absent ? 0 : 1);
                    if (!absent) {
                        std::unique_ptr<CJsonSerialize> element(nested->make());
                        writeSampleBody(*element, *nested, shape, out, depth + 1);
                    }
                    break;
                }
                }
            }
            break;
        }
        }
    }
}
