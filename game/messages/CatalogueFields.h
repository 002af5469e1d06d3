#pragma once

// What each field word of the catalogues (RecordCatalogue.def,
// MessageCatalogue.def) stands for: the member's type, its registry type code
// and element kind, and the record kind behind a record field. Each includer
// of a catalogue defines GE_FIELD(Word, name) for the one thing it generates
// (members, registrations, nested kinds); the words below route to it.

#include "game/messages/RecordKind.h"
#include "game/net/CJsonSerialize.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace msgcat {

template <class T, int Code>
struct ScalarWord {
    using Member = T;
    static constexpr int kCode = Code;
    static constexpr int kElementKind = CJsonSerialize::kInt32;
    static void* address(Member& member) { return &member; }
    static constexpr const RecordKind* nested() { return nullptr; }
};

using U8Word = ScalarWord<uint8_t, CJsonSerialize::kUInt8>;
using I16Word = ScalarWord<int16_t, CJsonSerialize::kInt16>;
using I32Word = ScalarWord<int32_t, CJsonSerialize::kInt32>;
using I64Word = ScalarWord<int64_t, CJsonSerialize::kInt64>;
using STRWord = ScalarWord<std::string, CJsonSerialize::kString>;
// Only as a list element: a fixed-point value held as a float.
using F32Word = ScalarWord<float, CJsonSerialize::kFloat32>;

template <class R>
struct RecWord {
    using Member = R;
    static constexpr int kCode = CJsonSerialize::kRecord;
    static constexpr int kElementKind = CJsonSerialize::kInt32;
    // The registry wants the CJsonSerialize part of an embedded record.
    static void* address(CJsonSerialize& member) { return &member; }
    static constexpr const RecordKind* nested() { return &R::kKind; }
};

template <class E>
struct ListWord {
    using Member = std::vector<typename E::Member>;
    static constexpr int kCode = CJsonSerialize::kVector;
    static constexpr int kElementKind = E::kCode;
    static void* address(Member& member) { return &member; }
    static constexpr const RecordKind* nested() { return nullptr; }
};

// A list of records owns its elements, absent ones included.
template <class R>
struct ListWord<RecWord<R>> {
    using Member = std::vector<std::unique_ptr<CJsonSerialize>>;
    static constexpr int kCode = CJsonSerialize::kVector;
    static constexpr int kElementKind = CJsonSerialize::kRecord;
    static void* address(Member& member) { return &member; }
    static constexpr const RecordKind* nested() { return &R::kKind; }
};

} // namespace msgcat

#define GE_U8(name) GE_FIELD(::msgcat::U8Word, name)
#define GE_I16(name) GE_FIELD(::msgcat::I16Word, name)
#define GE_I32(name) GE_FIELD(::msgcat::I32Word, name)
#define GE_I64(name) GE_FIELD(::msgcat::I64Word, name)
#define GE_STR(name) GE_FIELD(::msgcat::STRWord, name)
#define GE_REC(Record, name) GE_FIELD(::msgcat::RecWord<Record>, name)
#define GE_LIST(Element, name) GE_FIELD(::msgcat::ListWord<::msgcat::Element##Word>, name)
#define GE_LIST_REC(Record, name) GE_FIELD(::msgcat::ListWord<::msgcat::RecWord<Record>>, name)

// The three things a catalogue entry generates.
#define GE_FIELD_MEMBER(Word, name) Word::Member name{};
#define GE_FIELD_REGISTRATION(Word, name) registerField(#name, Word::kCode, Word::address(name), Word::kElementKind);
#define GE_FIELD_NESTED_KIND(Word, name) Word::nested(),
