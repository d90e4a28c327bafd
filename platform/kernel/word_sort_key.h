// Sort keys of the word sort (lstrcmpW, lstrcmpiW): a sort that compares many
// texts makes each text's key once and compares the keys.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

// Appends the text's key: two keys compare lexicographically as
// CompareWordSort compares their texts (with the same ignoreCase).
void AppendWordSortKey(std::u16string_view s, bool ignoreCase, std::vector<uint32_t>& key);

// Each character's place in the word sort's first level, indexed by the
// character (1 and up; 0 for one that level passes over, a hyphen or an
// apostrophe). Two texts whose runs of non-zero places differ compare as those
// runs do (lexicographically, a run before a longer one it begins), with or
// without case; equal runs leave it to the later levels. Two bytes a character,
// where a key's first level takes four.
const uint16_t* PrimarySortRanks();

}  // namespace platform
