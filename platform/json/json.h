// Strict JSON reading and writing for every file, record, command argument
// and event payload of the browser.
//
// Reading is strict and its failure texts are fixed: unknown members are
// skipped with their whole value, a known member given twice, a required one
// missing or a value of the wrong type refuses the whole document, integers
// are kept exact, and every message of a text read carries the place where
// reading stopped ("... at line L column C", the column counted in bytes).
//
//   struct Entry {
//     std::string url;
//     std::uint64_t visited_at = 0;
//     std::optional<std::uint64_t> predecessor_id;   // null or absent: none
//     static constexpr auto json_record() {
//       return json::record<Entry>("Entry",
//                                  json::required("url", &Entry::url),
//                                  json::required("visited_at", &Entry::visited_at),
//                                  json::field("predecessor_id", &Entry::predecessor_id));
//     }
//   };
//   json::Result<Entry> e = json::read<Entry>(text);   // object or array form
//   std::string compact = json::write(*e);               // members in declared order
//
// Enumerations written as texts specialise json::EnumTexts; other types with a
// JSON form of their own specialise json::Codec (see Reader and Writer).
//
// The parts, one header each: value.h (Value, Object, Array), reader.h (the
// pull reader and Error), writer.h (compact and pretty writing), codec.h (the
// Codec of each type and the entry points) and records.h (json_record
// reflection). Including this header includes them all.
#pragma once

#include "platform/json/codec.h"
#include "platform/json/reader.h"
#include "platform/json/records.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"
